#pragma once
// The "Environment Options" dialog: news loading, the clock, time
// synchronisation, tickers, confirmation, the outgoing mail server, the
// online feed's parameters, the language, dialogs and start-up, the loaded
// plug-ins and the trading web site.
//
// Every value is read on its own with its own default, and OK and Apply write
// only the values the user changed, so a value that cannot be read is never
// overwritten with a design value. "Smtp Password" is kept protected for the
// user; a value stored in clear earlier is stored protected at the next save.
#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IInternalParam;
class IUserPrompts;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TMainDataModule;
class TSettingsStore;

struct TEnvironmentContext {
    TSettingsStore* Environment = nullptr;
    // Where "Current Language" is kept (HKCU Software\Halvern\2.0\Common).
    TSettingsStore* LanguageStore = nullptr;
    std::vector<IInternalParam*> FeedParams;
    std::vector<IInternalParam*> TradingParams;
    struct TPlugin {
        std::string Name, Path;
    };
    std::vector<TPlugin> Plugins;
    std::vector<std::string> Languages;
    std::function<void(bool visible)> ShowClock;
    IUserPrompts* Prompts = nullptr;
};

// The context of the running program (online feed, plug-ins, languages).
TEnvironmentContext ProgramEnvironmentContext(TMainDataModule& module, std::function<void(bool)> showClock);

class TEnvironmentForm : public QDialog {
    Q_OBJECT
public:
    TEnvironmentForm(QWidget* parent, TEnvironmentContext context);
    ~TEnvironmentForm() override;

    void LoadSettings();
    void SaveSettings();
    bool Modified() const { return FModified; }
    bool LanguageChanged() const { return FLanguageChanged; }
    // Painted text of a masked parameter.
    static constexpr const char* MaskText = "***********";

    // One environment value and its control.
    enum TValueKind { vkBool, vkInteger, vkIndex, vkText };
    struct TBinding {
        const char* Name;
        QWidget* Control;
        TValueKind Kind;
        int Default;
    };

private:
    struct TRow;
    std::vector<TBinding> Bindings() const;
    void Changed();
    void UpdateActions();
    void FillParamInspector(QTreeWidget* inspector, const std::vector<IInternalParam*>& params,
                            std::vector<std::unique_ptr<TRow>>& rows);
    void StoreFeedParams();

    TEnvironmentContext FContext;
    bool FModified = false;
    bool FLanguageChanged = false;
    bool FPasswordInClear = false;
    // The values as loaded, by name: a value is written only when its control differs.
    std::map<std::string, std::string> FLoaded;
    std::vector<std::unique_ptr<TRow>> FFeedRows, FTradingRows;

    QTabWidget* pgcMain;
    QComboBox *cbxNewsLoading, *cbxTimeZone, *cbxLanguage, *cbxStartupAction;
    QCheckBox *cbxShowClock, *cbxTimeSynchronization, *cbxGlobalTickers, *cbConfirmClose, *cbxAuthentification;
    QCheckBox *cbxRemoveTools, *cbxStartupDialog, *cbxAlertsDialog;
    QLineEdit *edtServerName, *edtBackAddress, *edtSmtpLogin, *edtSmtpPassword, *edtTradeUrl;
    QSpinBox* edtPort;
    QTreeWidget *inspDataFeed, *dxInspector1, *lstPlugin;
    QAction* actApply;
};
