/*
 * Shows and stores the program's options in a tabbed dialog. The constructor builds the pages,
 * wires the signals and calls LoadSettings, which fills the controls and notes in FLoaded what
 * they show. Edits that count as changes go through Changed, which sets FModified and enables
 * Apply. OK and Apply both run SaveSettings, which writes the settings whose shown value differs
 * from FLoaded, while the feed's parameters are written back by StoreFeedParams regardless. The
 * stores and parameters come in through the context as pointers that the dialog does not own.
 */
#include "app/EnvironmentForm.h"

#include "base/InternalParam.h"
#include "core/MainDataModule.h"
#include "core/UserPrompts.h"
#include "platform/CodePage.h"
#include "platform/Interface.h"
#include "platform/ProtectedData.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <set>

namespace {

using TValueKind = TEnvironmentForm::TValueKind;
constexpr TValueKind vkBool = TEnvironmentForm::vkBool, vkInteger = TEnvironmentForm::vkInteger,
                     vkIndex = TEnvironmentForm::vkIndex, vkText = TEnvironmentForm::vkText;

// Gives every kind of value one text form, so LoadSettings and SaveSettings can compare them
// alike: a ticked box is "1", the second list entry "1", port 25 "25". The casts trust Kind, so a
// row of Bindings that pairs a kind with another type of control is undefined behaviour.
QString Current(const TEnvironmentForm::TBinding& b)
{
    switch (b.Kind) {
    case vkBool: return static_cast<QCheckBox*>(b.Control)->isChecked() ? "1" : "0";
    case vkInteger: return QString::number(static_cast<QSpinBox*>(b.Control)->value());
    case vkIndex: return QString::number(static_cast<QComboBox*>(b.Control)->currentIndex());
    case vkText: return static_cast<QLineEdit*>(b.Control)->text();
    }
    return {};
}

// For the bound lists the index is what gets stored, so inserting or moving an entry would change
// the meaning of settings already saved.
QComboBox* List(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    return c;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

QLineEdit* Edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QTreeWidget* Inspector(QWidget* parent, const char* name, int divider)
{
    auto* t = new QTreeWidget(parent);
    t->setObjectName(name);
    t->setColumnCount(2);
    t->setHeaderHidden(true);
    t->setColumnWidth(0, divider);
    return t;
}

} // namespace

// One parameter row of an inspector: its parameter and its editor.
struct TEnvironmentForm::TRow {
    IInternalParam* Param;
    QWidget* Editor;
    // Finds the editor's type at run time. A Boolean's combo box gives "True" or "False", the
    // texts StoreFeedParams relies on; what is no spin or combo box must be a line edit.
    QString Text() const
    {
        if (auto* s = qobject_cast<QSpinBox*>(Editor))
            return QString::number(s->value());
        if (auto* d = qobject_cast<QDoubleSpinBox*>(Editor))
            return QString::number(d->value());
        if (auto* c = qobject_cast<QComboBox*>(Editor))
            return c->currentText();
        return static_cast<QLineEdit*>(Editor)->text();
    }
};

// The context holds raw pointers into module, which therefore has to outlive the dialog. Without
// an online feed FeedParams stays empty and the Data Feed page has no rows.
TEnvironmentContext ProgramEnvironmentContext(TMainDataModule& module, std::function<void(bool)> showClock)
{
    TEnvironmentContext c;
    c.Environment = &module.stEnvironment();
    if (IDataFeed* feed = module.OnlineFeed())
        for (int32_t i = 0, n = feed->GetParamCount(); i < n; ++i)
            if (IInternalParam* p = feed->GetParam(i))
                c.FeedParams.push_back(p);
    for (int i = 0; i < module.GetPluginCount(); ++i) {
        const TPluginItem& item = module.GetPlugin(i);
        c.Plugins.push_back({FixedFieldToString(item.Info.Name, sizeof item.Info.Name), item.FileName});
    }
    c.Languages = module.GetLanguages();
    c.ShowClock = std::move(showClock);
    c.Prompts = &module.Prompts();
    return c;
}

// The order matters: every control exists before LoadSettings walks Bindings, and the signals are
// connected before it too, so its closing UpdateActions already greys the Apply button.
TEnvironmentForm::TEnvironmentForm(QWidget* parent, TEnvironmentContext context)
    : QDialog(parent), FContext(std::move(context))
{
    setObjectName("EnvironmentForm");
    setWindowTitle("Environment Options");
    auto* layout = new QVBoxLayout(this);
    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName("pgcMain");
    layout->addWidget(pgcMain);

    // ---- General
    auto* general = new QWidget(pgcMain);
    general->setObjectName("tsGeneral");
    auto* g = new QVBoxLayout(general);
    auto* news = new QGroupBox("News", general);
    auto* newsForm = new QFormLayout(news);
    cbxNewsLoading = List(news, "cbxNewsLoading", {"None", "The last hour", "Since the start of today"});
    newsForm->addRow("Headlines to load:", cbxNewsLoading);
    g->addWidget(news);
    auto* common = new QGroupBox("Common", general);
    auto* commonForm = new QGridLayout(common);
    cbxShowClock = Check(common, "cbxShowClock", "Show time clock using");
    cbxTimeZone = List(common, "cbxTimeZone", {"Local time", "Coordinated Universal Time"});
    cbxTimeSynchronization = Check(common, "cbxTimeSynchronization", "Synchronize time clock");
    cbxGlobalTickers = Check(common, "cbxGlobalTickers", "Tickers when minimize");
    cbConfirmClose = Check(common, "cbConfirmClose", "Confirm Application Close ");
    commonForm->addWidget(cbxShowClock, 0, 0);
    commonForm->addWidget(cbxTimeZone, 0, 1);
    commonForm->addWidget(cbxTimeSynchronization, 1, 0, 1, 2);
    commonForm->addWidget(cbxGlobalTickers, 2, 0, 1, 2);
    commonForm->addWidget(cbConfirmClose, 3, 0, 1, 2);
    g->addWidget(common);
    auto* mail = new QGroupBox("Outgoing Mail Server", general);
    auto* mailForm = new QFormLayout(mail);
    edtServerName = Edit(mail, "edtServerName");
    edtPort = new QSpinBox(mail);
    edtPort->setObjectName("edtPort");
    edtPort->setRange(0, 65535);
    edtBackAddress = Edit(mail, "edtBackAddress");
    edtSmtpLogin = Edit(mail, "edtSmtpLogin");
    edtSmtpPassword = Edit(mail, "edtSmtpPassword");
    edtSmtpPassword->setEchoMode(QLineEdit::Password);
    cbxAuthentification = Check(mail, "cbxAuthentification", "The server requires authentication");
    mailForm->addRow("Host:", edtServerName);
    mailForm->addRow("Port:", edtPort);
    mailForm->addRow("Reply To:", edtBackAddress);
    mailForm->addRow(cbxAuthentification);
    mailForm->addRow("Login:", edtSmtpLogin);
    mailForm->addRow("Password:", edtSmtpPassword);
    g->addWidget(mail);
    g->addStretch(1);
    pgcMain->addTab(general, "General");

    // ---- Data Feed
    inspDataFeed = Inspector(pgcMain, "inspDataFeed", 149);
    pgcMain->addTab(inspDataFeed, "Data Feed");

    // ---- Additional
    auto* additional = new QWidget(pgcMain);
    additional->setObjectName("tsAdditional");
    auto* a = new QVBoxLayout(additional);
    auto* language = new QGroupBox("Language", additional);
    auto* languageForm = new QFormLayout(language);
    cbxLanguage = List(language, "cbxLanguage", {});
    languageForm->addRow("Language:", cbxLanguage);
    a->addWidget(language);
    auto* dialogs = new QGroupBox("Dialogs", additional);
    auto* dialogsLayout = new QVBoxLayout(dialogs);
    cbxRemoveTools = Check(dialogs, "cbxRemoveTools", "Ask before remove all analysis tools");
    cbxStartupDialog = Check(dialogs, "cbxStartupDialog", "Show start up dialog");
    cbxAlertsDialog = Check(dialogs, "cbxAlertsDialog", "Show alerts dialog");
    for (QWidget* w : {cbxRemoveTools, cbxStartupDialog, cbxAlertsDialog})
        dialogsLayout->addWidget(w);
    a->addWidget(dialogs);
    auto* startup = new QGroupBox("Startup", additional);
    auto* startupForm = new QFormLayout(startup);
    cbxStartupAction =
        List(startup, "cbxStartupAction", {"New workspace", "Open workspace dialog", "Last workspace", "Nothing"});
    startupForm->addRow("Workspace:", cbxStartupAction);
    a->addWidget(startup);
    a->addStretch(1);
    pgcMain->addTab(additional, "Additional");

    // ---- Plugins
    lstPlugin = new QTreeWidget(pgcMain);
    lstPlugin->setObjectName("lstPlugin");
    lstPlugin->setRootIsDecorated(false);
    lstPlugin->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstPlugin->setHeaderLabels({"Name", "File", "Path"});
    lstPlugin->setColumnWidth(0, 100);
    lstPlugin->setColumnWidth(1, 110);
    pgcMain->addTab(lstPlugin, "Plugins");

    // ---- Trading
    auto* trading = new QWidget(pgcMain);
    trading->setObjectName("tsTrading");
    auto* t = new QVBoxLayout(trading);
    auto* tool = new QGroupBox("Embedded Trading Tool", trading);
    auto* toolLayout = new QVBoxLayout(tool);
    dxInspector1 = Inspector(tool, "dxInspector1", 131);
    toolLayout->addWidget(dxInspector1);
    t->addWidget(tool, 1);
    auto* site = new QGroupBox("Trading Web Site", trading);
    auto* siteForm = new QFormLayout(site);
    edtTradeUrl = Edit(site, "edtTradeUrl");
    siteForm->addRow("Url:", edtTradeUrl);
    t->addWidget(site);
    pgcMain->addTab(trading, "Trading");

    // ---- buttons
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("btnCancel");
    QPushButton* apply = buttons->addButton("Apply", QDialogButtonBox::ApplyRole);
    apply->setObjectName("btnApply");
    QPushButton* help = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
    help->setObjectName("btnHelp");
    help->setEnabled(false); // no action
    layout->addWidget(buttons);
    // actApply holds the enabled state: the button triggers it and follows it through changed, so
    // UpdateActions has only the action to set.
    actApply = new QAction("Apply", this);
    actApply->setObjectName("actApply");
    connect(apply, &QPushButton::clicked, actApply, &QAction::trigger);
    connect(actApply, &QAction::changed, apply, [apply, this] { apply->setEnabled(actApply->isEnabled()); });
    connect(actApply, &QAction::triggered, this, [this] {
        if (!FModified)
            return;
        SaveSettings();
        // SaveSettings has just shown the restart warning; clearing the flag keeps a later Apply
        // or OK from repeating it.
        FLanguageChanged = false;
        UpdateActions();
    });
    // OK saves without looking at FModified, so edits of the reply-to address, the authentication
    // box or the trading site are stored even when nothing else has changed.
    connect(ok, &QPushButton::clicked, this, [this] {
        SaveSettings();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Edits that set the modified flag (the reply-to address, the
    // authentication box and the trading site do not).
    for (QCheckBox* c : {cbxShowClock, cbxTimeSynchronization, cbxGlobalTickers, cbConfirmClose, cbxRemoveTools,
                         cbxStartupDialog, cbxAlertsDialog})
        connect(c, &QCheckBox::toggled, this, [this] { Changed(); });
    // activated, like textEdited below, is sent for the user's input and not for values set by
    // code; toggled and valueChanged are sent for both, which is why LoadSettings blocks signals.
    for (QComboBox* c : {cbxNewsLoading, cbxTimeZone, cbxStartupAction})
        connect(c, &QComboBox::activated, this, [this] { Changed(); });
    for (QLineEdit* e : {edtServerName, edtSmtpLogin, edtSmtpPassword})
        connect(e, &QLineEdit::textEdited, this, [this] { Changed(); });
    connect(edtPort, &QSpinBox::valueChanged, this, [this] { Changed(); });
    // Needs its own flag besides FModified, as only a language pick calls for the restart warning.
    connect(cbxLanguage, &QComboBox::activated, this, [this] {
        FLanguageChanged = true;
        Changed();
    });
    connect(cbxAuthentification, &QCheckBox::toggled, this, [this] { UpdateActions(); });
    LoadSettings();
    resize(480, 520);
}

// Defined here because the unique_ptr elements of the row vectors need the complete TRow to delete
// it.
TEnvironmentForm::~TEnvironmentForm() = default;

// The one table of plain settings, walked by both LoadSettings and SaveSettings, so a new setting
// takes one row: key, control, kind and default. For text the default is ignored, as LoadSettings
// calls ReadString without one. The password, the language and the feed's parameters are handled
// apart, since they need protection, another store or the feed itself.
std::vector<TEnvironmentForm::TBinding> TEnvironmentForm::Bindings() const
{
    // Keys must stay as spelled, because saved values are found by them; this includes the final
    // blank in "Confirm Application Close ".
    return {{"Load HeadLines", cbxNewsLoading, vkIndex, 1},
            {"Show Time Clock", cbxShowClock, vkBool, 1},
            {"Clock Time Zone", cbxTimeZone, vkIndex, 0},
            {"Time Synchronization", cbxTimeSynchronization, vkBool, 1},
            {"Global Tickers", cbxGlobalTickers, vkBool, 0},
            {"Confirm Application Close ", cbConfirmClose, vkBool, 1},
            {"Server Name", edtServerName, vkText, 0},
            {"Port", edtPort, vkInteger, 25},
            {"Back Address", edtBackAddress, vkText, 0},
            {"Smtp Login", edtSmtpLogin, vkText, 0},
            {"Smtp Authentification", cbxAuthentification, vkBool, 0},
            {"Ask remove analysis tools", cbxRemoveTools, vkBool, 1},
            {"Show start up dialog", cbxStartupDialog, vkBool, 1},
            {"Show alerts dialog", cbxAlertsDialog, vkBool, 1},
            {"Startup action", cbxStartupAction, vkIndex, 2},
            {"Trading Web Site", edtTradeUrl, vkText, 0}};
}

// Fills the controls from the context. One unreadable setting does not stop the rest, since each
// read has its own try block. The flags are cleared last, so the dialog starts unmodified.
void TEnvironmentForm::LoadSettings()
{
    pgcMain->setCurrentIndex(0);
    TSettingsStore& env = *FContext.Environment;
    FLoaded.clear();
    for (const TBinding& b : Bindings()) {
        // Blocks the control's signals for this pass; otherwise setChecked and setValue would run
        // Changed while the form is only half loaded.
        const QSignalBlocker block(b.Control);
        try {
            switch (b.Kind) {
            case vkBool: static_cast<QCheckBox*>(b.Control)->setChecked(env.ReadBool(b.Name, b.Default != 0)); break;
            case vkInteger: static_cast<QSpinBox*>(b.Control)->setValue(env.ReadInteger(b.Name, b.Default)); break;
            case vkIndex: {
                auto* c = static_cast<QComboBox*>(b.Control);
                // A stored index outside the list is pulled to the nearest entry: the news list
                // has three, so 7 becomes 2 and -4 becomes 0. The lists bound here have fixed
                // entries, so the upper limit is never below 0.
                c->setCurrentIndex(std::clamp(env.ReadInteger(b.Name, b.Default), 0, c->count() - 1));
                break;
            }
            case vkText:
                static_cast<QLineEdit*>(b.Control)->setText(QString::fromStdString(env.ReadString(b.Name)));
                break;
            }
        } catch (const std::exception&) {
            // this value keeps its design value and is written only when edited
        }
        // Notes what the control shows, not what the store held. An index of 7 shown as 2 is noted
        // as "2", so saving without an edit leaves the stored 7 alone.
        FLoaded[b.Name] = Current(b).toStdString();
    }
    FPasswordInClear = false;
    try {
        const std::string stored = env.ReadString("Smtp Password");
        std::string clear;
        try {
            clear = stored.empty() ? std::string() : UnprotectText(stored);
        } catch (const EProtectedDataError&) {
            clear = stored; // kept in clear by an earlier version: protected at the next save
            // Makes SaveSettings write the password even if it was not edited, which replaces the
            // clear text by the protected one.
            FPasswordInClear = true;
        }
        const QSignalBlocker block(edtSmtpPassword);
        edtSmtpPassword->setText(QString::fromStdString(clear));
        std::fill(clear.begin(), clear.end(), '\0');
    } catch (const std::exception&) {
    }
    // Stands outside the try block, so the entry also exists after a failed read; it then matches
    // the box, and nothing is written until the box is edited.
    FLoaded["Smtp Password"] = edtSmtpPassword->text().toStdString();

    FillParamInspector(inspDataFeed, FContext.FeedParams, FFeedRows);
    FillParamInspector(dxInspector1, FContext.TradingParams, FTradingRows);

    lstPlugin->clear();
    for (const auto& p : FContext.Plugins) {
        const QFileInfo file(QString::fromStdString(p.Path));
        new QTreeWidgetItem(lstPlugin, {QString::fromStdString(p.Name), file.fileName(), file.path() + "/"});
    }

    {
        const QSignalBlocker block(cbxLanguage);
        cbxLanguage->clear();
        for (const std::string& l : FContext.Languages)
            cbxLanguage->addItem(QString::fromStdString(l));
        int index = 0;
        if (FContext.LanguageStore) {
            const QString current = QString::fromStdString(FContext.LanguageStore->ReadString("Current Language"));
            // MatchFixedString compares whole texts without regard to case; a language that is not
            // in the list falls back to the first one.
            const int found = cbxLanguage->findText(current, Qt::MatchFixedString);
            index = found >= 0 ? found : 0;
        }
        cbxLanguage->setCurrentIndex(cbxLanguage->count() ? index : -1);
    }
    FLoaded["Current Language"] = cbxLanguage->currentText().toStdString();
    FLanguageChanged = false;
    FModified = false;
    UpdateActions();
}

// Rebuilds one inspector: a head item per category and below it the visible parameters with their
// editors. Rows point to the tree's editors, so both are cleared together; with no parameters the
// inspector stays empty.
void TEnvironmentForm::FillParamInspector(QTreeWidget* inspector, const std::vector<IInternalParam*>& params,
                                          std::vector<std::unique_ptr<TRow>>& rows)
{
    inspector->clear();
    rows.clear();
    if (params.empty())
        return;
    // Categories are sorted and compared without case, so "Proxy" and "proxy" share one head,
    // captioned as the first of them was spelled.
    auto lessText = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    std::set<QString, decltype(lessText)> categories(lessText);
    for (IInternalParam* p : params)
        if (p->IsVisible())
            categories.insert(QString::fromLocal8Bit(p->GetCategory()));
    for (const QString& category : categories) {
        auto* head = new QTreeWidgetItem(inspector, {category});
        head->setFirstColumnSpanned(true);
        for (IInternalParam* p : params) {
            if (!p->IsVisible() || QString::fromLocal8Bit(p->GetCategory()).compare(category, Qt::CaseInsensitive))
                continue;
            auto* item = new QTreeWidgetItem(head, {QString::fromLocal8Bit(p->GetDescription())});
            QWidget* editor = nullptr;
            // The kind is found by asking for each interface in turn; StoreFeedParams asks in the
            // same order, so an editor's text is read back as the kind it was made for.
            if (auto* i = Supports<IInternalIntegerParam>(p)) {
                auto* spin = new QSpinBox(inspector);
                // A spin box starts with the range 0 to 99 and would alter a value outside it on
                // loading, so the range is set before the value.
                spin->setRange(INT_MIN, INT_MAX);
                spin->setValue(i->GetValue());
                connect(spin, &QSpinBox::editingFinished, this, [this] { Changed(); });
                editor = spin;
            } else if (auto* b = Supports<IInternalBooleanParam>(p)) {
                auto* combo = new QComboBox(inspector);
                combo->addItems({"True", "False"});
                combo->setCurrentIndex(b->GetValue() ? 0 : 1);
                connect(combo, &QComboBox::activated, this, [this] { Changed(); });
                editor = combo;
            } else if (auto* s = Supports<IInternalStringParam>(p)) {
                const QString value = QString::fromLocal8Bit(s->GetValue());
                if (s->HasPickList()) {
                    auto* combo = new QComboBox(inspector);
                    // Editable, so that a value missing from the pick list can still be shown and
                    // typed.
                    combo->setEditable(true);
                    for (int32_t k = 0, n = s->GetPickListCount(); k < n; ++k)
                        combo->addItem(QString::fromLocal8Bit(s->GetPickListItem(k)));
                    combo->setCurrentText(value);
                    connect(combo, &QComboBox::activated, this, [this] { Changed(); });
                    editor = combo;
                } else {
                    auto* edit = new QLineEdit(value, inspector);
                    // A masked value is edited unseen and never shown.
                    if (s->IsMasked()) {
                        edit->setEchoMode(QLineEdit::Password);
                        edit->setPlaceholderText(MaskText);
                        edit->setToolTip(MaskText);
                    }
                    // editingFinished also comes when the box merely loses focus; isModified lets
                    // only typed changes count.
                    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
                        if (edit->isModified())
                            Changed();
                    });
                    editor = edit;
                }
            } else {
                // The description stays in the tree without an editor, and no row is kept, so
                // saving passes the parameter by.
                continue; // a kind this dialog cannot edit
            }
            editor->setObjectName(QString::fromLocal8Bit(p->GetName()));
            inspector->setItemWidget(item, 1, editor);
            rows.push_back(std::make_unique<TRow>(TRow{p, editor}));
        }
        head->setExpanded(true);
    }
}

void TEnvironmentForm::Changed()
{
    FModified = true;
    UpdateActions();
}

void TEnvironmentForm::UpdateActions()
{
    // Login and password can be edited only while authentication is ticked; disabling them does
    // not clear them, so their texts are still saved.
    const bool login = cbxAuthentification->isChecked();
    for (QLineEdit* e : {edtSmtpLogin, edtSmtpPassword}) {
        e->setEnabled(login);
        QPalette p = e->palette();
        // Takes the background from the dialog's palette, not from the box's own, which an earlier
        // call has already changed.
        p.setColor(QPalette::Base, palette().color(login ? QPalette::Base : QPalette::Button));
        e->setPalette(p);
    }
    actApply->setEnabled(FModified);
}

// Writes the settings that differ from FLoaded and then moves FLoaded along, so the next save
// skips them until they change again. With port 25 loaded and 587 typed, "587" differs from "25",
// the integer 587 is written and FLoaded becomes "587".
void TEnvironmentForm::SaveSettings()
{
    TSettingsStore& env = *FContext.Environment;
    for (const TBinding& b : Bindings()) {
        const QString now = Current(b);
        if (now.toStdString() == FLoaded[b.Name])
            continue;
        switch (b.Kind) {
        case vkBool: env.WriteBool(b.Name, now == "1"); break;
        case vkInteger:
        case vkIndex: env.WriteInteger(b.Name, now.toInt()); break;
        case vkText: env.WriteString(b.Name, now.toStdString()); break;
        }
        FLoaded[b.Name] = now.toStdString();
    }
    std::string password = edtSmtpPassword->text().toStdString();
    if (password != FLoaded["Smtp Password"] || FPasswordInClear) {
        // An empty password is stored as an empty text, which LoadSettings reads back without
        // unprotecting.
        env.WriteString("Smtp Password", password.empty() ? std::string() : ProtectText(password));
        FLoaded["Smtp Password"] = password;
        FPasswordInClear = false;
    }
    std::fill(password.begin(), password.end(), '\0');
    // Called on each save, changed or not, with the state the check box has at that moment.
    if (FContext.ShowClock)
        FContext.ShowClock(cbxShowClock->isChecked());
    StoreFeedParams();
    const std::string language = cbxLanguage->currentText().toStdString();
    if (FContext.LanguageStore && language != FLoaded["Current Language"]) {
        FContext.LanguageStore->WriteString("Current Language", language);
        FLoaded["Current Language"] = language;
    }
    if (FLanguageChanged && FContext.Prompts)
        FContext.Prompts->ShowWarning("In order to apply the selected Language, you need to restart the Application.");
    FModified = false;
    UpdateActions();
}

// Passes every row's value to its parameter, edited or not, as rows keep no loaded value to
// compare with.
void TEnvironmentForm::StoreFeedParams()
{
    for (const auto& row : FFeedRows) {
        const QString text = row->Text();
        if (auto* i = Supports<IInternalIntegerParam>(row->Param)) {
            i->SetValue(text.toInt());
        } else if (auto* b = Supports<IInternalBooleanParam>(row->Param)) {
            // Matches the "True" entry made by FillParamInspector; the two texts must change
            // together.
            b->SetValue(text == "True");
        } else if (auto* s = Supports<IInternalStringParam>(row->Param)) {
            // toLocal8Bit reverses the fromLocal8Bit used when filling, and value keeps the bytes
            // alive while SetValue runs.
            const std::string value = text.toLocal8Bit().toStdString();
            s->SetValue(value.c_str());
        }
    }
}
