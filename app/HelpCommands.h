#pragma once
// The Help menu and the outside programs of the main window: the HTML help
// beside the program with its question box, the maker's web pages, the
// remote-support client, the Java indicator editor and its "Open Source"
// broadcast, and the online feed's about box.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class TMainForm;

void RegisterHelpCommands();

// How documents, web pages and outside programs are opened; tests replace
// them. A program is started with its arguments as given (never through a
// shell); one that is missing or does not start is ignored.
struct THelpHooks {
    std::function<bool(const QUrl& url)> OpenUrl;
    std::function<bool(const QString& program, const QStringList& arguments)> StartProgram;
};
THelpHooks& HelpHooks();

// The help folder beside the program.
QString HelpFolder();
// The page of the help index (the folder's "keywords.txt": a keyword, a tab
// and a page on each line) whose keyword the question names, matched
// ignoring case, a whole keyword first, then a keyword that contains the
// question; empty when none does.
QString FindHelpTopic(const QString& folder, const QString& question);
// The remote-support client's arguments for the program title, the support
// server and the online feed's login.
QStringList SupportClientArguments(const QString& title, const QString& server, const QString& login);
