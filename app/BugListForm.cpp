/*
 * A wizard that mails an error description to the developers, with its pages in a stacked widget
 * whose current index is the main state. FSending is the other part: it is set when a mail starts
 * and cleared by the sender's Finished signal or by Cancel. UpdateActions derives captions and
 * button states from these two, and runs around each step and on a timer. Leaving the settings
 * page starts the mail; a failure leads back to that page with an error prompt, success to the
 * last page.
 */
#include "app/BugListForm.h"

#include "app/MailForms.h"
#include "core/UserPrompts.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Both arrays are indexed by the page number without a check, so they need one entry per page, in
// the order in which the constructor adds the pages.
const char* const PageCaptions[] = {"Welcome", "Description", "Settings", "Sending", "Finish"};
const char* const PageDescriptions[] = {"Welcome", "Describe the error you received", "Configure the mail settings",
                                        "Sending", "Finish"};

QWidget* TextPage(QWidget* parent, const char* name, std::initializer_list<const char*> lines)
{
    auto* page = new QWidget(parent);
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    for (const char* line : lines) {
        auto* label = new QLabel(line, page);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    return page;
}

QLabel* Value(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

} // namespace

TBugListForm::TBugListForm(QWidget* parent, TSettingsStore& env, IUserPrompts& prompts,
                           std::function<bool()> changeSettings)
    : QDialog(parent), FEnv(env), FPrompts(prompts), FChangeSettings(std::move(changeSettings)),
      FSender(new TMailSender(this))
{
    setObjectName("BugListForm");
    setWindowTitle("Bug Report Wizard");
    auto* layout = new QVBoxLayout(this);
    pnlTop = new QWidget(this);
    pnlTop->setObjectName("pnlTop");
    auto* top = new QVBoxLayout(pnlTop);
    lblPage = Value(pnlTop, "lblPage");
    QFont bold = lblPage->font();
    bold.setBold(true);
    lblPage->setFont(bold);
    lblDescription = Value(pnlTop, "lblDescription");
    top->addWidget(lblPage);
    top->addWidget(lblDescription);
    layout->addWidget(pnlTop);

    pgcMain = new QStackedWidget(this);
    pgcMain->setObjectName("pgcMain");
    // The order of the addWidget calls fixes the page numbers. The bp constants and the caption
    // arrays rely on it, so a new page has to be entered in all of them.
    pgcMain->addWidget(
        TextPage(pgcMain, "tsWelcome",
                 {"Wellcome to Bug Report Wizard", "This wizard will help you to send bug report to the developers.",
                  "Click Next for continue. Click Cancel for abort the application."}));
    auto* description = new QWidget(pgcMain);
    description->setObjectName("tsDescription");
    auto* d = new QVBoxLayout(description);
    d->addWidget(new QLabel("Error Message:", description));
    memError = new QPlainTextEdit(description);
    memError->setObjectName("memError");
    memError->setLineWrapMode(QPlainTextEdit::NoWrap);
    d->addWidget(memError);
    pgcMain->addWidget(description);
    auto* settings = new QWidget(pgcMain);
    settings->setObjectName("tsSettings");
    auto* s = new QVBoxLayout(settings);
    s->addWidget(new QLabel("Wizard will start activation. Please, check the following information.", settings));
    auto* form = new QFormLayout;
    lblServer = Value(settings, "lblServer");
    lblReplyAddress = Value(settings, "lblReplyAddress");
    lblUserName = Value(settings, "lblUserName");
    lblPort = Value(settings, "lblPort");
    form->addRow("SMTP Server:", lblServer);
    form->addRow("Reply Address:", lblReplyAddress);
    form->addRow("User Name:", lblUserName);
    form->addRow("Port:", lblPort);
    s->addLayout(form);
    auto* change = new QPushButton("Change...", settings);
    change->setObjectName("btnChange");
    connect(change, &QPushButton::clicked, this, [this] {
        // Labels are read again only when the settings dialog reports true; without a dialog
        // function the button does nothing.
        if (FChangeSettings && FChangeSettings())
            LoadSettings();
    });
    s->addWidget(change, 0, Qt::AlignLeft);
    s->addStretch(1);
    pgcMain->addWidget(settings);
    auto* sending = new QWidget(pgcMain);
    sending->setObjectName("tsSending");
    auto* sl = new QVBoxLayout(sending);
    sl->addWidget(new QLabel("Wizard is sending bug report to the developers. Thank you.", sending));
    pbSending = new QProgressBar(sending);
    pbSending->setObjectName("pbSending");
    sl->addWidget(pbSending);
    sl->addStretch(1);
    pgcMain->addWidget(sending);
    pgcMain->addWidget(TextPage(pgcMain, "tsFinish", {"The bug report has been sent. Thank you."}));
    layout->addWidget(pgcMain, 1);

    actBack = new QAction("< Back", this);
    actBack->setObjectName("actBack");
    actNext = new QAction("Next >>", this);
    actNext->setObjectName("actNext");
    connect(actBack, &QAction::triggered, this, [this] { Back(); });
    connect(actNext, &QAction::triggered, this, [this] { Next(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnBack = new QPushButton(this);
    btnBack->setObjectName("btnBack");
    btnNext = new QPushButton(this);
    btnNext->setObjectName("btnNext");
    btnNext->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    // The buttons go through the actions, and a disabled action ignores trigger, so the rules set
    // in UpdateActions hold for both.
    connect(btnBack, &QPushButton::clicked, actBack, &QAction::trigger);
    connect(btnNext, &QPushButton::clicked, actNext, &QAction::trigger);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // During a send the first click just clears the flag, which frees Back and Next at the
        // next update; a second click then closes the dialog.
        if (FSending)
            FSending = false; // the session itself runs to its end
        else
            reject();
    });
    for (QPushButton* b : {btnBack, btnNext, btnCancel})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // The maximum is the size of the body, and QProgressBar ignores values outside its range.
    // Without the limit, a count of 620 for a body of 500 would leave the bar short of its end;
    // with it, 500 is set. The limit also makes the narrowing to int harmless.
    connect(FSender, &TMailSender::Progress, this,
            [this](qint64 sent) { pbSending->setValue(int(std::min<qint64>(sent, pbSending->maximum()))); });
    connect(FSender, &TMailSender::Finished, this, [this](const QString& error) {
        FSending = false;
        pbSending->setValue(0);
        if (error.isEmpty()) {
            pgcMain->setCurrentIndex(bpFinish);
        } else {
            // The page changes before the prompt opens, so the settings to correct are already in
            // view behind the message.
            pgcMain->setCurrentIndex(bpSettings);
            FPrompts.ShowError(error.toStdString());
        }
        UpdateActions();
    });
    // The action update of idle time.
    auto* idle = new QTimer(this);
    // Picks up state changes that do not call UpdateActions themselves, such as a click on Cancel
    // during a send, within about 200 ms.
    connect(idle, &QTimer::timeout, this, [this] { UpdateActions(); });
    idle->start(200);

    // Opens on the description page, past the welcome text, which can still be reached with Back.
    pgcMain->setCurrentIndex(bpDescription);
    LoadSettings();
    UpdateActions();
    setFixedSize(460, 340);
}

int TBugListForm::Page() const
{
    return pgcMain->currentIndex();
}

// Fills labels for display only; SendReport reads the environment again and takes nothing from
// them. A missing port shows as 25.
void TBugListForm::LoadSettings()
{
    lblUserName->setText(QString::fromStdString(FEnv.ReadString("User Name")));
    lblReplyAddress->setText(QString::fromStdString(FEnv.ReadString("Back Address")));
    lblServer->setText(QString::fromStdString(FEnv.ReadString("Server Name")));
    lblPort->setText(QString::number(FEnv.ReadInteger("Port", 25)));
}

void TBugListForm::UpdateActions()
{
    const int page = Page();
    const bool last = page == pgcMain->count() - 1;
    lblPage->setText(PageCaptions[page]);
    lblDescription->setText(PageDescriptions[page]);
    // The first and last pages have no heading, as their own text says enough.
    pnlTop->setVisible(page != 0 && !last);
    // Back is also barred on the last page, where the report has gone out and only Finish remains.
    actBack->setEnabled(page != 0 && !last && !FSending);
    actNext->setEnabled(!FSending);
    actNext->setText(last ? "Finish" : "Next >>");
    btnBack->setText(actBack->text());
    btnBack->setEnabled(actBack->isEnabled());
    btnNext->setText(actNext->text());
    btnNext->setEnabled(actNext->isEnabled());
    btnCancel->setEnabled(!last);
}

void TBugListForm::Next()
{
    // The action state can be one timer tick old, so it is refreshed before it is trusted.
    UpdateActions();
    if (!actNext->isEnabled())
        return;
    const int page = Page();
    if (page == pgcMain->count() - 1)
        return accept();
    // The sending page must be shown before SendReport runs: if that fails at once, it sets the
    // settings page again, and a later page change here would cover it. Note that page still holds
    // the page being left.
    pgcMain->setCurrentIndex(page + 1);
    if (page == bpSettings)
        SendReport();
    UpdateActions();
}

void TBugListForm::Back()
{
    UpdateActions();
    if (actBack->isEnabled())
        pgcMain->setCurrentIndex(Page() - 1);
    UpdateActions();
}

// Sends nothing when the mail settings cannot be read or name no server; both cases return to the
// settings page with FSending still false, so the user can correct them and press Next again.
void TBugListForm::SendReport()
{
    TAlertMail mail;
    try {
        mail = EnvironmentMail(FEnv);
    } catch (const std::exception& e) {
        pgcMain->setCurrentIndex(bpSettings);
        FPrompts.ShowError(e.what());
        return;
    }
    if (mail.Host.empty()) {
        pgcMain->setCurrentIndex(bpSettings);
        FPrompts.ShowError(SNoOutgoingMailServer);
        return;
    }
    mail.SenderName = FEnv.ReadString("User Name");
    mail.Recipient = FEnv.ReadString("Bug Report Address", DefaultBugReportAddress);
    mail.Subject = "Bug Report";
    mail.Body = memError->toPlainText().toStdString();
    // Must come before Start, which takes the mail and its body by move. The size is in UTF-8
    // bytes. An empty report gets a maximum of 1, because a range of 0 to 0 would turn the bar
    // into a busy indicator.
    pbSending->setRange(0, std::max(1, int(mail.Body.size())));
    // Set before Start, so that a Finished signal given during the call would clear it and not be
    // overwritten afterwards.
    FSending = true;
    FSender->Start(std::move(mail));
}
