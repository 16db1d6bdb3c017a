/*
 * Registers window commands that open local help pages, web pages and outside programs, and pairs
 * each with a condition for its use. Pages and programs go through the one shared HelpHooks
 * object, so replacing a member there redirects those commands. Web addresses are built from the
 * common settings at the moment of use, and an unset site both fails the condition and makes the
 * action do nothing. RegisterHelpCommands also registers SetUpHelp, which looks up two of these
 * commands by name when it prepares a main window.
 */
#include "app/HelpCommands.h"

#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "chart/ChartGraphics.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartForm.h"
#include "core/MainDataModule.h"
#include "core/contract/DataFeedIntf.h"
#include "platform/CodePage.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTextStream>
#include <QToolBar>

namespace {

// The event type comes from the registered name when the program's statics are initialised. A
// receiver has to obtain it from the same name, not compare with a fixed number.
const QEvent::Type WM_KalvoOpenSource = RegisterWindowMessage("Kalvo_OpenSource");
const char* const SupportKey = "\\SOFTWARE\\Orvel\\Tevaro\\1.0\\Client";
// Where per-program title overrides are kept: a text named by the program's path.
const char* const LocaleOverrideKey = "Software\\Orvel\\Locales";

bool Running(TMainForm& m)
{
    return !m.TerminateRequested();
}

// Opens a page in the desktop's browser; where none can open it the user is
// told, since nothing else would show.
bool OpenPage(TMainForm& m, const QUrl& url)
{
    if (HelpHooks().OpenUrl(url))
        return true;
    // A local page is named by its file path, which the user can look up, and not by its file URL.
    const QString where = url.isLocalFile() ? url.toLocalFile() : url.toString();
    m.ShowError(
        ("\"" + where + "\" cannot be shown: no web browser or help viewer is installed to open it.").toStdString());
    return false;
}

// The file is checked before the browser gets it, so a missing page is reported by name here.
// False means the user has already been shown an error, and callers add none of their own.
bool OpenHelpFile(TMainForm& m, const QString& page)
{
    const QString file = QDir(HelpFolder()).filePath(page);
    if (!QFileInfo(file).isFile()) {
        m.ShowError("The help file \"" + file.toStdString() + "\" cannot be found.");
        return false;
    }
    return OpenPage(m, QUrl::fromLocalFile(file));
}

void AskHelpQuestion(TMainForm& m, const QString& question)
{
    // The start page opens first, even for a blank question. If it cannot be opened the search is
    // skipped, so the user sees one error and not two. The blank check also matters to
    // FindHelpTopic, where an empty question would be contained in every keyword.
    if (!OpenHelpFile(m, "index.html") || question.trimmed().isEmpty())
        return;
    const QString topic = FindHelpTopic(HelpFolder(), question.trimmed());
    if (topic.isEmpty())
        m.ShowError("No help topic matches \"" + question.trimmed().toStdString() + "\".");
    else
        OpenHelpFile(m, topic);
}

// ---- web pages: their addresses are settings of the deployment.

QString Setting(TMainForm& m, const char* name)
{
    return QString::fromStdString(m.Module().stCommon().ReadString(name)).trimmed();
}

// Joins a site setting and a path with one slash between them: "site" and "tutorial.html" give
// "site/tutorial.html", and so does "site/". An unset site gives an empty string, which callers
// take as no page; an empty path gives the site itself.
QString PageUnder(TMainForm& m, const char* site, const char* path)
{
    QString base = Setting(m, site);
    if (base.isEmpty())
        return {};
    if (!base.endsWith('/'))
        base += '/';
    return base + path;
}

// Both lambdas keep the bare site and path pointers and run long after this call, so the arguments
// must be string literals or other text that lives as long as the command.
void RegisterWebPage(const char* name, const char* caption, const char* site, const char* path)
{
    RegisterWindowCommand(name, {caption,
                                 [site, path](TMainForm& m) {
                                     // The address is built again on each use, and an address
                                     // emptied since the condition was last checked ends here
                                     // quietly.
                                     const QString page = PageUnder(m, site, path);
                                     if (!page.isEmpty())
                                         OpenPage(m, QUrl(page));
                                 },
                                 [site](TMainForm& m) { return Running(m) && !Setting(m, site).isEmpty(); }});
}

// ---- outside programs

QString ProgramTitle()
{
    // A program called "App" with the override text "DE" becomes "App-DE"; without an override the
    // plain name is used.
    QString title = QApplication::applicationName();
    const std::string local = TSettingsStore(HKEY_CURRENT_USER, LocaleOverrideKey)
                                  .ReadString(QCoreApplication::applicationFilePath().toStdString());
    if (!local.empty())
        title += "-" + QString::fromStdString(local);
    return title;
}

void LiveProductSupport(TMainForm& m)
{
    // Stays empty when there is no online feed; the support client is started all the same.
    QString login;
    if (IDataFeed* online = m.Module().OnlineFeed()) {
        TDataFeedDescriptionEx description{};
        // The pointer is to the Base part but the size is that of the whole extended record,
        // because Login lies outside Base.
        online->GetDescription(description.Base, sizeof description);
        // The cut to 100 comes before the code page conversion, so it counts bytes of the feed's
        // text and not converted characters.
        login = CodePageToQString(FixedFieldToString(description.Login, 101).substr(0, 100));
    }
    QString folder;
    TRegistry reg(HKEY_LOCAL_MACHINE, raMachineOnly);
    // A missing key or value leaves the folder empty, which the test below treats as no client
    // installed.
    if (reg.OpenKeyReadOnly(SupportKey) && reg.ValueExists("HomePath"))
        folder = QString::fromStdString(reg.ReadString("HomePath"));
    if (!folder.isEmpty() && !folder.endsWith('/'))
        folder += '/';
    const QString client = folder + "client.exe";
    // The empty folder needs its own test: the path would then be just "client.exe", and a file of
    // that name in the current directory would pass the second one.
    if (folder.isEmpty() || !QFileInfo(client).isFile())
        return; // no support client: nothing happens
    const QString server = Setting(m, "Tevaro");
    HelpHooks().StartProgram(client, SupportClientArguments(ProgramTitle(), server, login));
}

bool JavaIndicatorActive(TMainForm& m)
{
    // Each step allows for null: no chart form while the program is ending or none is active, and
    // no active chart inside a form.
    TfrmChart* form = Running(m) ? m.ActiveChartForm() : nullptr;
    const TCustomChartGraphics* active = form ? form->Chart()->ActiveChart() : nullptr;
    // The class is tested by its name, so this code needs no header of the indicator; classes
    // derived from it also match.
    return active && active->inherits("TJavaIndicator");
}

// Every top-level window gets the message; windows that do not know it ignore it.
void BroadcastOpenSource()
{
    // sendEvent delivers before it returns, which is why the event can live on the stack. Each
    // window gets a new one, so an accepted flag set by one receiver does not reach the next.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        QEvent event(WM_KalvoOpenSource);
        QCoreApplication::sendEvent(w, &event);
    }
}

bool OnlineFeedHasAbout(TMainForm& m)
{
    IDataFeed* online = m.Module().OnlineFeed();
    if (!online)
        return false;
    // Zeroed first, so a feed that fills in nothing counts as having no about box.
    TDataFeedDescription description{};
    online->GetDescription(description, sizeof description);
    return (description.Options & dfAbout) != 0;
}

void SetUpHelp(TMainForm& m)
{
    // Visibility is settled once, when the window is set up, while the command's own condition
    // asks the feed again.
    m.Command("About DataFeed...")->setVisible(OnlineFeedHasAbout(m));
    m.Command("Help")->setShortcut(QKeySequence::HelpContents);
    // A window without a tool bar named "Help" simply gets no question box.
    if (auto* bar = m.findChild<QToolBar*>("Help")) {
        auto* question = new QLineEdit(bar);
        question->setObjectName("cbxQuestion");
        question->setPlaceholderText("Type a question for help");
        question->setToolTip("Question");
        question->setFixedWidth(180);
        // The main window is the context object, so the connection ends with it. The box is the
        // sender itself and therefore exists whenever the lambda runs.
        QObject::connect(question, &QLineEdit::returnPressed, &m,
                         [&m, question] { AskHelpQuestion(m, question->text()); });
        bar->addWidget(question);
    }
}

} // namespace

THelpHooks& HelpHooks()
{
    // Made on the first call and kept for the whole run. The reference is to this one object, so a
    // replaced member stays replaced until it is set back.
    static THelpHooks hooks{[](const QUrl& url) { return QDesktopServices::openUrl(url); },
                            [](const QString& program, const QStringList& arguments) {
                                return QProcess::startDetached(program, arguments);
                            }};
    return hooks;
}

QString HelpFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath("help");
}

QString FindHelpTopic(const QString& folder, const QString& question)
{
    QFile index(QDir(folder).filePath("keywords.txt"));
    // A missing or unreadable index counts as no match, not as an error.
    if (!index.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString partial;
    QTextStream in(&index);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int tab = line.indexOf('\t');
        // Skips lines with no tab (-1) and lines that start with one (0), which have no keyword.
        if (tab <= 0)
            continue;
        const QString keyword = line.left(tab).trimmed();
        const QString page = line.mid(tab + 1).trimmed();
        // Only pages of the folder itself.
        if (page.isEmpty() || page.contains('/') || page.contains('\\'))
            continue;
        // A whole match ends the search at once, while a partial one is only remembered. With "Bar
        // chart" on the first line and "Chart" on the second, the question "chart" gives the
        // second line's page; without that line it gives the first's.
        if (keyword.compare(question, Qt::CaseInsensitive) == 0)
            return page;
        // The first partial match is kept, so the order of lines in the index decides between
        // several.
        if (partial.isEmpty() && keyword.contains(question, Qt::CaseInsensitive))
            partial = page;
    }
    return partial;
}

QStringList SupportClientArguments(const QString& title, const QString& server, const QString& login)
{
    // Each element reaches the client as one argument, spaces included: login "user1" and title
    // "App-DE" give the single value "user1 - App-DE".
    return {"-name", title, "-server", server, "-user", login + " - " + title, "-autostart", "yes", "-topic", title};
}

void RegisterHelpCommands()
{
    RegisterWindowCommand("Help", {"Help", [](TMainForm& m) { OpenHelpFile(m, "index.html"); }, Running});
    RegisterWebPage("Home Page", "Home Page", "Home Page Address", "");
    RegisterWebPage("Training Tutorial", "Training Tutorial", "Home Page Address", "");
    RegisterWebPage("Tutorials...", "Tutorials...", "Home Page Address", "tutorial.html");
    RegisterWebPage("Company Data", "Company Data", "Partner Site Address", "companydata/");
    RegisterWebPage("Online Symbol", "Online Symbol", "Partner Site Address", "symbolsearch/");
    RegisterWindowCommand("Live Product Support", {"Live Product Support", LiveProductSupport, Running});
    RegisterWindowCommand("Go to KalvoEditor",
                          {"Go to KalvoEditor",
                           [](TMainForm&) {
                               HelpHooks().StartProgram(
                                   QDir(QCoreApplication::applicationDirPath()).filePath("kalvo.exe"), {});
                           },
                           Running});
    RegisterWindowCommand("Open Source",
                          {"Open Source...", [](TMainForm&) { BroadcastOpenSource(); }, JavaIndicatorActive});
    RegisterWindowCommand("About DataFeed...", {"About DataFeed...",
                                                [](TMainForm& m) {
                                                    // The feed is fetched anew and tested, since it can
                                                    // have gone after the condition was checked.
                                                    if (IDataFeed* online = m.Module().OnlineFeed())
                                                        online->ShowAbout();
                                                },
                                                [](TMainForm& m) { return Running(m) && OnlineFeedHasAbout(m); }});
    RegisterMainWindowSetup("HelpCommands", SetUpHelp);
}
