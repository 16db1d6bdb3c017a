#include "core/Symbols.h"

#include "platform/Exception.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <cstring>

namespace {

bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
               return up(x) == up(y);
           });
}

void PutShort(uint8_t& length, char* field, const std::string& text)
{
    const size_t n = std::min<size_t>(text.size(), 200);
    length = static_cast<uint8_t>(n);
    std::memcpy(field, text.data(), n);
}

std::string GetShort(uint8_t length, const char* field)
{
    return std::string(field, std::min<size_t>(length, 200));
}

} // namespace

TSymbol& TSymbols::Add()
{
    FItems.push_back(std::make_unique<TSymbol>());
    return *FItems.back();
}

TSymbol& TSymbols::GetItem(int index)
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *FItems[static_cast<size_t>(index)];
}

const TSymbol& TSymbols::GetItem(int index) const
{
    return const_cast<TSymbols*>(this)->GetItem(index);
}

void TSymbols::Delete(int index)
{
    GetItem(index);
    FItems.erase(FItems.begin() + index);
}

int TSymbols::IndexOf(const std::string& ident, const std::string& dataFeed) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(FItems[static_cast<size_t>(i)]->Ident, ident) &&
            SameText(FItems[static_cast<size_t>(i)]->DataFeed, dataFeed))
            return i;
    return -1;
}

void TSymbols::Assign(const TSymbols& source)
{
    if (&source == this)
        return;
    Clear();
    for (const auto& s : source.FItems)
        Add() = *s;
    Name = source.Name;
}

std::string EncodeSymbolRecords(const TSymbols& symbols)
{
    std::string data(static_cast<size_t>(symbols.Count()) * sizeof(TSymbolClipboardRecord), '\0');
    for (int i = 0; i < symbols.Count(); ++i) {
        TSymbolClipboardRecord r{};
        PutShort(r.IdentLength, r.Ident, symbols.GetItem(i).Ident);
        PutShort(r.DataFeedLength, r.DataFeed, symbols.GetItem(i).DataFeed);
        std::memcpy(data.data() + static_cast<size_t>(i) * sizeof r, &r, sizeof r);
    }
    return data;
}

void DecodeSymbolRecords(const std::string& data, TSymbols& symbols)
{
    const size_t count = data.size() / sizeof(TSymbolClipboardRecord);
    for (size_t i = 0; i < count; ++i) {
        TSymbolClipboardRecord r;
        std::memcpy(&r, data.data() + i * sizeof r, sizeof r);
        TSymbol& s = symbols.Add();
        s.Ident = GetShort(r.IdentLength, r.Ident);
        s.DataFeed = GetShort(r.DataFeedLength, r.DataFeed);
    }
}

bool TSymbolClipboard::HasSymbols()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && mime->hasFormat(QString::fromLatin1(SymbolClipboardFormat));
}

void TSymbolClipboard::GetSymbols(TSymbols& symbols)
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(QString::fromLatin1(SymbolClipboardFormat)))
        return;
    const QByteArray bytes = mime->data(QString::fromLatin1(SymbolClipboardFormat));
    DecodeSymbolRecords(bytes.toStdString(), symbols);
}

void TSymbolClipboard::SetSymbols(const TSymbols& symbols)
{
    const std::string data = EncodeSymbolRecords(symbols);
    auto* mime = new QMimeData; // the clipboard takes ownership
    mime->setData(QString::fromLatin1(SymbolClipboardFormat),
                  QByteArray(data.data(), static_cast<qsizetype>(data.size())));
    QGuiApplication::clipboard()->setMimeData(mime);
}

bool SymbolsOnClipboard()
{
    return TSymbolClipboard::HasSymbols();
}

void TSymbols::CopyToClipboard() const
{
    TSymbolClipboard::SetSymbols(*this);
}
void TSymbols::PasteFromClipboard()
{
    TSymbolClipboard::GetSymbols(*this);
}
