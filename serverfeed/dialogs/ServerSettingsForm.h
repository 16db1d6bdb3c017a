#pragma once
// The server settings of the online feed: the host template and the port,
// both shown read-only (the host is the feed's "Host" parameter, edited by
// the host program's options; the port is fixed).
#include <QDialog>

#include <string>

class QComboBox;
class QLineEdit;

class TServerSettingsForm : public QDialog {
    Q_OBJECT
public:
    TServerSettingsForm(const std::string& host, int port, QWidget* parent = nullptr);

    // The host as the combo box shows it.
    std::string Host() const;
    QComboBox* HostBox() const { return FHost; }
    QLineEdit* PortEdit() const { return FPort; }

private:
    QComboBox* FHost;
    QLineEdit* FPort;
};
