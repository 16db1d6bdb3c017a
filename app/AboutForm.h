#pragma once
// The about box: the product's name and file version, a picture, the legal
// notice, the distributor lines and what the online data server knows of
// the logged-in user. That information is asked for afresh each time the
// box opens and kept as the environment value "User Info" for next time.
#include <QDialog>
#include <memory>

class IDataFeed;
class QLabel;
class QPlainTextEdit;
class TDataFeedContainer;
class TSettingsStore;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    // online: the online feed asked for the user information; nullptr: none.
    TAboutForm(QWidget* owner, TSettingsStore& environment, IDataFeed* online);
    ~TAboutForm() override;

    QLabel* VersionLabel() const { return lblVers; }
    QLabel* ProductLabel() const { return lblProductName; }
    QPlainTextEdit* Licensed() const { return memLicensed; }
    QPlainTextEdit* Distributors() const { return Memo1; }
    // The user information arrived from the feed: shown and stored.
    void UserInfoArrived(const std::string& text);

private:
    TSettingsStore& FEnvironment;
    QLabel* Image1;
    QLabel* lblVers;
    QLabel* lblProductName;
    QPlainTextEdit* memLicensed;
    QPlainTextEdit* Memo1;
    std::unique_ptr<TDataFeedContainer> Container;
};
