// The strategy editors driven through their controls offscreen: the wizard
// builds a strategy from two entry rules and one exit rule and stores it;
// the properties dialog edits, applies and cancels on a stored strategy.
#include "base/storage/CompoundStorage.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartDataModule.h"
#include "chartui/StrategyPropForm.h"
#include "core/ApplicationStreams.h"
#include "indicators/strategy/Rules.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/ComponentStream.h"
#include "platform/Stream.h"
#include "tests/WholeNames.h"
#include "tests/WidgetApp.h"
#include "tests/chartui/ModalSteps.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Chooses the rule classes in "Add signals" and confirms.
void ChooseSignals(TStratPropForm* form, std::vector<const char*> classes)
{
    // Rows are recognised by the class pointer they carry, not by the displayed name. A class that
    // is not listed selects nothing and raises no error here, so callers check the number of rows
    // afterwards. The list is captured by value to outlive the caller's temporary.
    WhenShown<TfrmAddIndicators>([classes](TfrmAddIndicators* add) {
        QTreeWidget* list = add->lvAvailIndicators;
        for (const char* name : classes)
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->data(0, Qt::UserRole).value<const void*>() == FindIndicatorClass(name))
                    list->topLevelItem(i)->setSelected(true);
        add->accept();
    });
    // Clicked last: the click opens a modal dialog and returns only when the handler above has
    // accepted it.
    form->btnAdd->click();
}

// The members depend on each other from top to bottom, and are destroyed from bottom to top, so
// the temporary directory is removed after the storage inside it has gone.
struct TStore {
    QTemporaryDir Dir;
    TCompoundStorage Storage{(Dir.path() + "/s.cds").toStdString()};
    TApplicationStreams Streams{Storage};

    // Fills the given strategy from its stored bytes, bypassing the dialogs. The stream is rewound
    // because the reader starts at the current position, which need not be the beginning after
    // ReadStrategy has filled it.
    void Read(TStrategy& s, const std::string& name)
    {
        TMemoryStream data;
        Streams.ReadStrategy(data, name);
        data.SetPosition(0);
        TReader(data).ReadRootComponent(&s);
    }
};

using StrategyEditors = StrategyDialogTest;

// A rule class that serves rules under names, as the Java rule does: each
// name reports its own events, and a rule knows its name only as created.
class TNamedRule : public TChartIndicator {
    Q_OBJECT
    Q_PROPERTY(QString Description READ GetName WRITE SetDescription)
public:
    using TChartIndicator::TChartIndicator;
    static constexpr bool ServesNames = true;
    // The sole place where a new rule gets its name; a rule made through the plain constructor has
    // an empty one and therefore reports no events of its own.
    static TNamedRule* CreateNamed(QObject* Owner, const QString& Name)
    {
        auto* rule = new TNamedRule(Owner);
        rule->FDescription = Name;
        return rule;
    }
    static TTradeEventTypes SupportedEvents(const QString& Name)
    {
        // Any name other than these two yields no events at all. That makes a lost or altered name
        // visible in the test, because its rule would then be compared with an empty set.
        return Name == "Long entries" ? TTradeEventTypes(etBuy)
               : Name == "Both exits" ? etExitLong | etExitShort
                                      : TTradeEventTypes();
    }
    static TVisibilities Visibility(const QString&) { return pvStrategy; }
    // No separate display name is given, and the test finds the rows in "Add signals" under the
    // served name itself.
    static QString DisplayName(const QString&) { return {}; }
    const TChartIndicatorClass& IndicatorClass() const override { return IndicatorClassOf<TNamedRule>(); }
    QString GetName() const override { return FDescription; }
    // The Description property pairs this with GetName, so code that copies a rule through its
    // properties carries the name along.
    void SetDescription(const QString& Value) { FDescription = Value; }

protected:
    // Left empty because the tests of the editors look at names and events and need no calculated
    // results.
    void DoCalculate(int) override {}

private:
    QString FDescription;
};

} // namespace

// Each editor owns every control it makes, those it does not show too: once
// it is gone, no widget of it is left.
TEST_F(StrategyEditors, LeaveNoWidgetBehind)
{
    const auto widgets = [] {
        // Widgets released with deleteLater still exist until their event is handled, so these
        // events are delivered first; otherwise they would be counted as leftovers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return QApplication::allWidgets().size();
    };
    // A baseline rather than zero, since widgets that have nothing to do with the editors may
    // exist in the application.
    const qsizetype before = widgets();
    {
        TStratWizardForm wizard;
    }
    EXPECT_EQ(widgets(), before) << "the wizard";
    {
        TStratPropForm properties;
    }
    EXPECT_EQ(widgets(), before) << "the properties";
}

TEST_F(StrategyEditors, WizardBuildsTwoEntriesAndAnExitAndStoresThem)
{
    TStore store;
    {
        // Occupies a name, so that the wizard has something to collide with. It needs no rules for
        // that.
        TStrategy taken(nullptr);
        taken.SetStrategyName("Taken");
        store.Streams.WriteStrategy(taken);
    }
    TOrvelChart chart;
    TStrategy strategy(&chart);
    TStratWizardForm wizard;
    bool refused = false;
    // Everything the user does is scripted in this handler before Execute is called; Execute then
    // blocks until the final Finish click closes the wizard.
    WhenShown<TStratWizardForm>([&](TStratWizardForm* w) {
        EXPECT_FALSE(w->btnBack->isEnabled());
        EXPECT_FALSE(w->btnOk->isEnabled()) << "Finish only on the last page";
        EXPECT_EQ(w->edStratName->text(), "New strategy");
        // The blanks around the name must not hide the collision with the stored "Taken". Next
        // accepts the name all the same; it is refused only when Finish tries to store it.
        w->edStratName->setText("  Taken ");
        w->btnNext->click();
        EXPECT_FALSE(w->btnNext->isEnabled()) << "no signal yet";
        ChooseSignals(w, {"TChanBrkOutIntraBar", "TStochCross"});
        // A second visit to "Add signals" must add to the two rules already there and not replace
        // them, which gives three rows.
        ChooseSignals(w, {"TTrailingStop"});
        ASSERT_EQ(w->lvIndicators->topLevelItemCount(), 3);
        EXPECT_TRUE(w->btnNext->isEnabled());
        w->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("../strategy_wizard.png"));
        // An exit rule cannot be checked as an entry.
        QTreeWidgetItem* exit = w->lvIndicators->topLevelItem(2);
        // A dash stands where the rule does not support the event, so there is nothing to check in
        // the entry column, while the exit starts out checked.
        EXPECT_EQ(exit->text(1), "-");
        EXPECT_EQ(exit->checkState(3), Qt::Checked);
        // The stochastic cross enters long only.
        QTreeWidgetItem* stoch = nullptr;
        // The order of the two entry rules is not taken for granted, so the row is found through
        // the rule object it carries. The third row is the exit and can be left out.
        for (int i = 0; i < 2; ++i)
            if (static_cast<QObject*>(w->lvIndicators->topLevelItem(i)->data(0, Qt::UserRole).value<void*>())
                    ->inherits("TStochCross"))
                stoch = w->lvIndicators->topLevelItem(i);
        ASSERT_NE(stoch, nullptr);
        // Clears the short entry of this rule alone. The stored rule must later report etBuy and
        // nothing else.
        stoch->setCheckState(2, Qt::Unchecked);
        w->btnNext->click();
        // Parameters: a bold row per rule with its strategy inputs.
        ASSERT_EQ(w->CurrentPage(), 2);
        ASSERT_EQ(w->ParamsList->topLevelItemCount(), 3);
        // The cast gives null if the parameter is missing or is edited by another kind of control,
        // and the assertion stops before it is used.
        auto* periods = qobject_cast<QSpinBox*>(w->ParamEditor(0, "Periods"));
        ASSERT_NE(periods, nullptr);
        periods->setValue(15);
        w->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("../strategy_parameters.png"));
        w->btnNext->click();
        w->cbxCommType->setCurrentIndex(1);
        // The second commission type is a percentage: the suffix follows the choice at once, and
        // the stored strategy must come back with svtPercent and 0.25.
        EXPECT_EQ(w->edCommValue->suffix(), " %");
        w->edCommValue->setValue(0.25);
        w->btnNext->click();
        ASSERT_EQ(w->CurrentPage(), 4);
        EXPECT_FALSE(w->btnNext->isEnabled());
        // A taken name is refused and the wizard stays on its page.
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            refused = box->text() == "Strategy with the same name already exists. Please specify another.";
            box->accept();
        });
        w->btnOk->click();
        EXPECT_TRUE(w->isVisible());
        // Correcting the name and finishing again must work without walking through the pages a
        // second time.
        w->edStratName->setText("Two entries");
        w->btnOk->click();
    });
    ASSERT_TRUE(wizard.Execute(strategy, true, true, &store.Streams));
    EXPECT_TRUE(refused);
    EXPECT_EQ(strategy.StrategyName(), "Two entries");
    ASSERT_TRUE(store.Streams.StrategyExists("Two entries"));
    // The union over the rules: etBuy and etSell from the breakout, etBuy from the stochastic
    // cross and both exits from the trailing stop. The etSell bit has to come from the breakout,
    // as it was cleared on the other entry.
    EXPECT_EQ(store.Streams.GetStrategyFlag("Two entries"), etBuy | etSell | etExitLong | etExitShort);

    TStrategy stored(nullptr);
    // Checks the stored strategy and not the object that was edited, so a setting lost in writing
    // would show up here.
    store.Read(stored, "Two entries");
    ASSERT_EQ(stored.GetRuleCount(), 3);
    EXPECT_EQ(stored.FCommissionType, svtPercent);
    EXPECT_DOUBLE_EQ(stored.FCommission, 0.25);
    // Counted, so the test fails if the loop finds no such rule and its check of the events is
    // never reached.
    int stochs = 0;
    for (int i = 0; i < 3; ++i)
        if (stored.GetRule(i)->inherits("TStochCross")) {
            ++stochs;
            EXPECT_EQ(stored.GetRule(i)->EventTypes(), TTradeEventTypes(etBuy));
        }
    EXPECT_EQ(stochs, 1);
    EXPECT_STREQ(stored.GetRule(2)->metaObject()->className(), "TTrailingStop");
    EXPECT_EQ(stored.GetRule(0)->ParamByName("Periods")->Number(), 15) << "edited on the Parameters page";
}

// Rules of a class that serves several under names (Java rules): "Add
// signals" and the signal grid show the events of each name, the rule is
// created under its name and keeps it when OK writes it back.
TEST_F(StrategyEditors, NamedRulesAreListedCreatedAndKeptUnderTheirNames)
{
    const TChartIndicatorClass& named = IndicatorClassOf<TNamedRule>();
    RegisterStreamedIndicator(named);
    // Two names are offered by one and the same class, so the class alone cannot tell the dialog
    // which events to show. The hook is static and shared by the process, hence the reset to null
    // once the dialog is done.
    TdtmMain::NamedIndicatorClasses = [&named] {
        return std::vector<std::pair<QString, const TChartIndicatorClass*>>{{"Long entries", &named},
                                                                            {"Both exits", &named}};
    };
    // The four event cells of a row: "Long"/"Short" entry, "Long"/"Short" exit.
    const auto cells = [](QTreeWidgetItem* row) {
        // Turns a row into four characters: "-" for a dash, "." for an empty cell and "v" for any
        // other text. A rule with just a long entry reads "v..." in "Add signals".
        QString shown;
        for (int c = 1; c < 5; ++c)
            shown += row->text(c) == "-" ? "-" : row->text(c).isEmpty() ? "." : "v";
        return shown.toStdString();
    };
    TOrvelChart chart;
    TStrategy strategy(&chart);
    strategy.SetStrategyName("Named");
    TStratPropForm form;
    WhenShown<TStratPropForm>([&](TStratPropForm* f) {
        EXPECT_TRUE(f->btnHelp->isVisible());
        WhenShown<TfrmAddIndicators>([&](TfrmAddIndicators* add) {
            EXPECT_NE(add->findChild<QPushButton*>("btnHelp"), nullptr);
            for (const char* name : {"Long entries", "Both exits"}) {
                const auto rows = add->lvAvailIndicators->findItems(name, Qt::MatchExactly);
                ASSERT_EQ(rows.size(), 1) << name;
                // The comparison goes through std::string because name is a plain character
                // pointer, and comparing pointers would not compare the texts.
                EXPECT_EQ(cells(rows[0]), name == std::string("Long entries") ? "v..." : "..vv") << name;
                rows[0]->setSelected(true);
            }
            add->accept();
        });
        f->btnAdd->click();
        ASSERT_EQ(f->lvIndicators->topLevelItemCount(), 2);
        for (int i = 0; i < 2; ++i) {
            QTreeWidgetItem* row = f->lvIndicators->topLevelItem(i);
            const bool entries = row->text(0) == "Long entries";
            // The signal grid marks cells differently from "Add signals": a supported event has no
            // text but a check box, and an unsupported one has a dash. Hence ".---" for the long
            // entry and "--.." for the two exits.
            EXPECT_EQ(cells(row), entries ? ".---" : "--..") << "checkable only where the name reports";
            EXPECT_EQ(row->checkState(entries ? 1 : 3), Qt::Checked);
        }
        f->btnOk->click();
    });
    // Run without a storage, so the result can be looked for only in the strategy passed in.
    ASSERT_TRUE(form.Execute(strategy, false, false, nullptr));
    TdtmMain::NamedIndicatorClasses = nullptr;
    ASSERT_EQ(strategy.GetRuleCount(), 2) << "read back into the edited strategy";
    for (int i = 0; i < 2; ++i) {
        TChartIndicator* rule = strategy.GetRule(i);
        EXPECT_STREQ(rule->metaObject()->className(), "TNamedRule");
        // The expected events are looked up under the name the rule has after the round trip. Had
        // the name been lost, the lookup would give no events and disagree with the ones checked
        // in the grid.
        EXPECT_EQ(rule->EventTypes(), TNamedRule::SupportedEvents(rule->GetName())) << rule->GetName().toStdString();
    }
    // Complements the loop: with both rules nameless and without events the comparison there would
    // still hold, but this union would not.
    EXPECT_EQ(strategy.RulesEventTypes(), etBuy | etExitLong | etExitShort);
}

// Every rule class: its name shows whole in "Add signals", in the wizard's
// signal list and on its Parameters page, with the parameters' names.
TEST_F(StrategyEditors, WizardShowsEveryRuleAndParameterNameWhole)
{
    // Three rounds, since handling one layout event can post more; measuring earlier could catch
    // columns that do not have their final width.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    TOrvelChart chart;
    TStrategy strategy(&chart);
    TStratWizardForm wizard;
    WhenShown<TStratWizardForm>([&](TStratWizardForm* w) {
        w->btnNext->click();
        WhenShown<TfrmAddIndicators>([&](TfrmAddIndicators* add) {
            settle();
            ExpectWholeTexts(*add->lvAvailIndicators, 0);
            // Takes every rule on offer, so the pages that follow are tested with all the names
            // and not with a sample.
            add->lvAvailIndicators->selectAll();
            add->accept();
        });
        w->btnAdd->click();
        settle();
        // Makes sure that the name checks have rows to work on; with an empty list they would pass
        // without testing anything.
        ASSERT_GT(w->lvIndicators->topLevelItemCount(), 20);
        ExpectWholeTexts(*w->lvIndicators, 0);
        w->btnNext->click();
        settle();
        ExpectWholeTexts(*w->ParamsList, 0);
        // Nothing needs to be kept, so the wizard is cancelled and Execute returns false.
        w->btnCancel->click();
    });
    EXPECT_FALSE(wizard.Execute(strategy, false, true, nullptr));
}

TEST_F(StrategyEditors, PropertiesApplyCancelMoveRemoveAndSeasonalStrategiesStayUnstored)
{
    TStore store;
    TOrvelChart chart;
    TStrategy strategy(&chart);
    strategy.SetStrategyName("Edited");
    // The order of the two rules is the reference for the whole test: the channel breakout on top,
    // the trailing stop below.
    strategy.AddRule(*FindIndicatorClass("TChanBrkOut"))->SetEventTypes(etBuy | etSell);
    strategy.AddRule(*FindIndicatorClass("TTrailingStop"))->SetEventTypes(etExitLong);

    // Cancel after Apply keeps what Apply wrote; the rest is dropped.
    {
        TStratPropForm form;
        WhenShown<TStratPropForm>([&](TStratPropForm* f) {
            EXPECT_FALSE(f->edStratName->isEnabled());
            EXPECT_FALSE(f->btnApply->isEnabled()) << "loading changes nothing";
            // The first change enables Apply, and applying disables it again until something else
            // is edited. The 20 is therefore written before Cancel and has to survive it.
            f->edtMaxBarBack->setValue(20);
            EXPECT_TRUE(f->btnApply->isEnabled());
            f->btnApply->click();
            EXPECT_FALSE(f->btnApply->isEnabled());
            f->lvIndicators->setCurrentItem(f->lvIndicators->topLevelItem(1));
            // From here on the changes are made after Apply: the swapped rules, the commission of
            // 9 and the removal of both rules. Cancel must drop them all.
            f->btnUp->click();
            f->edCommValue->setValue(9);
            // Without rules the parameter list gives way to its notice.
            EXPECT_FALSE(f->ParamsList->isHidden());
            f->lvIndicators->selectAll();
            f->btnRemove->click();
            EXPECT_EQ(f->ParamsList->topLevelItemCount(), 0);
            EXPECT_TRUE(f->ParamsList->isHidden());
            EXPECT_FALSE(f->findChild<QLabel*>("lblNoSignals")->isHidden());
            f->btnCancel->click();
        });
        // False, although Apply has already written to the strategy: the result tells how the
        // dialog was closed, not whether anything changed.
        EXPECT_FALSE(form.Execute(strategy, true, false, &store.Streams));
    }
    EXPECT_EQ(strategy.FMaxBarsBack, 20);
    EXPECT_EQ(strategy.FCommission, 0);
    EXPECT_STREQ(strategy.GetRule(0)->metaObject()->className(), "TChanBrkOut");
    EXPECT_FALSE(store.Streams.StrategyExists("Edited")) << "Apply without \"Use as default\" stores nothing";

    // OK moves and removes rules and stores the result.
    {
        TStratPropForm form;
        WhenShown<TStratPropForm>([&](TStratPropForm* f) {
            // The lower of the two rows, so Down is disabled. Moving it up puts the trailing stop
            // first and the channel breakout into row 1.
            f->lvIndicators->setCurrentItem(f->lvIndicators->topLevelItem(1));
            EXPECT_FALSE(f->btnDown->isEnabled());
            f->btnUp->click();
            // Cleared first, so that the row just moved is not removed together with the one
            // chosen next.
            f->lvIndicators->clearSelection();
            f->lvIndicators->topLevelItem(1)->setSelected(true);
            f->btnRemove->click();
            EXPECT_EQ(f->lvIndicators->topLevelItemCount(), 1);
            f->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("../strategy_properties.png"));
            f->btnOk->click();
        });
        ASSERT_TRUE(form.Execute(strategy, true, false, &store.Streams));
    }
    ASSERT_EQ(strategy.GetRuleCount(), 1);
    EXPECT_STREQ(strategy.GetRule(0)->metaObject()->className(), "TTrailingStop");
    // The breakout's etBuy and etSell are gone along with the rule; the flag in the storage
    // reflects the rules left after OK.
    EXPECT_EQ(store.Streams.GetStrategyFlag("Edited"), etExitLong);

    // A seasonal-cycle strategy is never stored by OK; the user is told.
    strategy.FMervanCycle = true;
    // A new name, because "Edited" was stored by the step before and could not show whether this
    // strategy was kept out.
    strategy.SetStrategyName("Seasonal");
    bool told = false;
    {
        TStratPropForm form;
        WhenShown<TStratPropForm>([&](TStratPropForm* f) {
            // Asks for storing explicitly, and the strategy must stay out of the storage even so.
            // OK still succeeds and returns true, as the edited strategy itself is accepted.
            f->cbAsDefault->setChecked(true);
            WhenShown<QMessageBox>([&](QMessageBox* box) {
                told = box->text().contains("not stored");
                box->accept();
            });
            f->btnOk->click();
        });
        ASSERT_TRUE(form.Execute(strategy, true, false, &store.Streams));
    }
    EXPECT_TRUE(told);
    EXPECT_FALSE(store.Streams.StrategyExists("Seasonal"));
}

// The sign picker shows the signs as the chart draws them, arrows for the
// sign font's arrow characters, and picking one sets that character.
TEST_F(StrategyEditors, SignPickerShowsTheChartsArrows)
{
    TStore store;
    TOrvelChart chart;
    TStrategy strategy(&chart);
    strategy.SetStrategyName("Signs");
    strategy.AddRule(*FindIndicatorClass("TChanBrkOut"))->SetEventTypes(etBuy | etSell);
    // Character 199 is shown as the upward triangle U+25B2, and 200 as the downward one, U+25BC.
    // The strategy stores the font character; the triangles exist only in what the picker
    // displays.
    strategy.SetSign(etBuy, QChar(199));
    TStratPropForm form;
    WhenShown<TStratPropForm>([&](TStratPropForm* f) {
        // Choosing the event is what makes the picker mark that event's current sign, so it comes
        // before the checks of the current item.
        f->lbEvents->setCurrentRow(0); // long entry
        ASSERT_TRUE(f->lstSymbols->currentItem());
        EXPECT_EQ(f->lstSymbols->currentItem()->text(), TStrategy::SignText(QChar(199)));
        EXPECT_EQ(f->lstSymbols->currentItem()->text(), QString(QChar(0x25B2)));
        EXPECT_TRUE(f->lstSymbols->findItems(QString(QChar(199)), Qt::MatchExactly).isEmpty())
            << "no raw sign font text";
        const auto down = f->lstSymbols->findItems(QString(QChar(0x25BC)), Qt::MatchExactly);
        ASSERT_EQ(down.size(), 1);
        // Emitted by hand, because making an item current in code does not count as a click and
        // would not send this signal.
        emit f->lstSymbols->itemClicked(down[0]);
        f->btnOk->click();
    });
    ASSERT_TRUE(form.Execute(strategy, true, false, &store.Streams));
    EXPECT_EQ(strategy.GetSign(etBuy), QChar(200));
}

TEST(StrategyNames, OnlyStorableNamesPass)
{
    // An empty result means that the name is accepted; otherwise the result describes the fault.
    // The refused samples are an empty name, one of blanks alone, one with a slash, one with a
    // line break and one of 300 characters.
    EXPECT_TRUE(StrategyNameFault("Breakout 2").isEmpty());
    for (const QString& bad :
         {QString(), QStringLiteral("  "), QStringLiteral("a/b"), QStringLiteral("a\nb"), QString(300, u'x')})
        EXPECT_FALSE(StrategyNameFault(bad).isEmpty()) << bad.toStdString();
}

#include "StrategyPropFormTest.moc"
