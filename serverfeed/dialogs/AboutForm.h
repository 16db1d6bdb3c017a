#pragma once
// The vendor about box of the online feed: the vendor's name, a legal
// notice, and the exchanges and newsgroups the feed knows.
#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;

class TAboutQuillonForm : public QDialog {
    Q_OBJECT
public:
    TAboutQuillonForm(const std::vector<std::string>& exchanges, const std::vector<std::string>& newsgroups,
                      QWidget* parent = nullptr);

    QPlainTextEdit* ExchangesMemo() const { return FExchanges; }
    QPlainTextEdit* NewsgroupsMemo() const { return FNewsgroups; }

private:
    QPlainTextEdit* FExchanges;
    QPlainTextEdit* FNewsgroups;
};
