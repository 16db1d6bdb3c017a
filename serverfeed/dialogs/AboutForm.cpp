/*
 * Builds a fixed dialog in its constructor: heading labels, two read-only text boxes filled once
 * from the given lists, and an OK button that accepts. The lists are copied into the boxes as
 * text, so the caller's vectors are not needed afterwards.
 */
#include "serverfeed/dialogs/AboutForm.h"

#include "platform/Translator.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Tr(const char* text)
{
    return TranslateText("TAboutQuillonForm", text);
}

// The translated title becomes the first line of the text, and the entries follow exactly as
// given. An empty list leaves just the title. The box has no parent yet; the dialog's layout gives
// it one.
QPlainTextEdit* Memo(const char* title, const std::vector<std::string>& lines)
{
    auto* memo = new QPlainTextEdit;
    memo->setReadOnly(true);
    memo->appendPlainText(Tr(title));
    for (const std::string& line : lines)
        memo->appendPlainText(QString::fromStdString(line));
    return memo;
}

} // namespace

TAboutQuillonForm::TAboutQuillonForm(const std::vector<std::string>& exchanges,
                                     const std::vector<std::string>& newsgroups, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(Tr("About Quillon Feed"));
    setObjectName("AboutQuillonForm");
    resize(411, 288);
    // Rich text in the labels: the vendor's word in two colours.
    auto* powered = new QLabel("<b style='font-size:16pt'>" + Tr("Powered by").toHtmlEscaped() + "</b>");
    auto* vendor = new QLabel("<b style='font-size:16pt'><span style='color:#cc0000'>Quil</span>"
                              "<span style='color:#0000ff'>lon</span> feed</b>");
    vendor->setObjectName("lblVendor");
    auto* notice = new QLabel(Tr("All market data is provided for information only and may be delayed."));
    notice->setWordWrap(true);
    FExchanges = Memo("Available exchanges:", exchanges);
    FExchanges->setObjectName("memExchanges");
    FNewsgroups = Memo("Available newsgroups:", newsgroups);
    FNewsgroups->setObjectName("memNewsgroups");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* memos = new QHBoxLayout;
    memos->addWidget(FExchanges);
    memos->addWidget(FNewsgroups);
    // Installing the layout on the dialog makes the dialog the parent of the widgets added to it,
    // and so their owner.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(powered);
    layout->addWidget(vendor);
    layout->addWidget(notice);
    // Stretch 1 gives the spare height to the two boxes when the dialog grows.
    layout->addLayout(memos, 1);
    layout->addWidget(buttons);
}
