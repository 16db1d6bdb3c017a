/*
 * Shows one news item in a window of its own and keeps just enough state to fetch it again. The
 * saved parameters hold the item's GUID, headline and date, never the text, so both ways in, a new
 * window and a workspace load, fill the parameters first and then ask the container for the body.
 * The answer comes back through the container's callback and replaces the pane's text. Printing
 * takes what the labels and the pane hold at that moment.
 */
#include "marketui/NewsBodyForm.h"

#include "base/Carrier.h"
#include "base/controls/QvPrinter.h"
#include "core/Workspace.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/NewsKit.h"
#include "platform/ComponentStream.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <QLabel>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

void TNewsBodyParams::DefineProperties(TFiler& filer)
{
    filer.DefineBinaryProperty(
        "NewsIdent",
        [this](TStream& s) {
            // The size is checked before the read because the bytes go straight into the GUID: a
            // property of 15 or 17 bytes raises EReadError and leaves NewsIdent as it was.
            if (s.GetSize() != 16)
                throw EReadError("NewsIdent of a news body must be 16 bytes");
            s.ReadBuffer(&NewsIdent, 16);
        },
        [this](TStream& s) { s.WriteBuffer(&NewsIdent, 16); }, true);
}

void TNewsBodyForm::Register()
{
    RegisterWorkspaceWindowClass<TNewsBodyForm>();
}

TNewsBodyForm::TNewsBodyForm(QWidget* owner) : TNewsForm(owner), FContainer(new TDataFeedContainer(this))
{
    SetUpForm("NewsBodyForm", "News Body", QSize(621, 371), 4);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 0, 0);
    layout->setSpacing(2);
    const QColor orange(0xFF, 0x80, 0x00);
    lblTitle = NewNewsLabel(this, "lblTitle", QFont("Tahoma", 9), orange);
    lblTitle->setWordWrap(true);
    lblDate = NewNewsLabel(this, "lblDate", QFont("Tahoma", 9), orange);
    layout->addWidget(lblTitle);
    layout->addWidget(lblDate);
    memBody = NewNewsBody(this);
    layout->addWidget(memBody, 1);
    FContainer->OnReceiveNewsBody = [this](TDataFeedContainer*, const std::string&, const TGUID&,
                                           const std::string& body) { ContainerReceiveNewsBody(body); };
}

TNewsBodyForm::~TNewsBodyForm() = default;

TNewsBodyForm* TNewsBodyForm::CreateForNews(QWidget* owner, int charSet, const TGUID& ident, TDateTime dateTime,
                                            const QString& header)
{
    auto* form = new TNewsBodyForm(owner);
    // The character set and the GUID must be in place before RequestBody, which asks by
    // FParams.NewsIdent and whose answer is decoded with FCharSet.
    form->FCharSet = charSet;
    form->FParams.NewsIdent = ident;
    form->FParams.Header = header;
    form->FParams.DateTime = dateTime;
    form->RequestBody();
    // Clearing empties the document only; the placeholder that RequestBody has just set stays and
    // shows through.
    form->memBody->clear();
    form->ShowCaptions();
    return form;
}

TNewsBodyForm* TNewsBodyForm::Find(const std::vector<QWidget*>& windows, const TGUID& ident)
{
    for (QWidget* w : windows)
        if (auto* body = qobject_cast<TNewsBodyForm*>(w); body && body->FParams.NewsIdent == ident)
            return body;
    return nullptr;
}

void TNewsBodyForm::RequestBody()
{
    // An empty body says why it is empty: the text is on its way, or
    // nobody can be asked for it.
    memBody->setPlaceholderText(FContainer->RequestNewsBody(OnlineFeedName(), FParams.NewsIdent)
                                    ? QStringLiteral("Loading...")
                                    : QStringLiteral("No online data feed gives the text of this news item."));
}

void TNewsBodyForm::ShowCaptions()
{
    lblTitle->setText(FParams.Header);
    lblDate->setText(NewsDateText(FParams.DateTime));
}

void TNewsBodyForm::ContainerReceiveNewsBody(const std::string& body)
{
    // Plain text in the body's character set; a second answer replaces it.
    SetNewsBodyText(memBody, body, FCharSet);
    // The feed no longer knows the item (a workspace saved days ago).
    memBody->setPlaceholderText(QStringLiteral("The data feed has no text for this news item."));
}

void TNewsBodyForm::SaveToStream(TStream& stream)
{
    TWorkspaceForm::SaveToStream(stream);
    WritePersistent(stream, &FParams);
}

void TNewsBodyForm::LoadFromStream(TStream& stream)
{
    // The reading order mirrors SaveToStream: the window's state, then the parameters. The body
    // can be requested only after that, once the GUID is known.
    TWorkspaceForm::LoadFromStream(stream);
    ReadPersistent(stream, &FParams);
    RequestBody();
    ShowCaptions();
    // Cleared last, since a move or resize event delivered during the load sets the flag in
    // TNewsForm.
    FModified = false;
}

void TNewsBodyForm::GetPageInfo(TQvPageSettings&, QPainter&, int& currentPage, int& maxPage, int& minPage)
{
    currentPage = 1;
    minPage = 1;
    maxPage = 1;
}

void TNewsBodyForm::PaintPage(int, QPainter& canvas, bool&, TQvPageSettings& settings)
{
    // The pane's text is printed as shown, so a body cut at MaxShownBodyChars prints with its note
    // of how many characters are left out.
    PaintNewsPage(canvas, settings, windowTitle(), lblTitle->font(), lblTitle->text(), lblDate->font(), lblDate->text(),
                  memBody->font(), memBody->toPlainText());
}
