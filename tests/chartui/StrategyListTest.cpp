// The strategy list driven through its actions offscreen, and the strategy
// exchange file: its byte layout, a round trip, and hostile files refused
// with nothing stored.
#include "base/storage/CompoundStorage.h"
#include "chart/OrvelChart.h"
#include "chartui/StrategyList.h"
#include "chartui/StrategyPropForm.h"
#include "core/ApplicationStreams.h"
#include "indicators/strategy/Rules.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/ComponentStream.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "tests/WidgetApp.h"
#include "tests/chartui/ModalSteps.h"
#include "tests/chartui/TestMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Declaration order matters: the storage file lies inside the temporary directory and the streams
// work on the storage, so each member needs the one above it. Destruction runs in reverse, so the
// storage goes before its directory is removed.
struct TStore {
    QTemporaryDir Dir;
    TCompoundStorage Storage{(Dir.path() + "/s.cds").toStdString()};
    TApplicationStreams Streams{Storage};

    // Stores a strategy with exactly one rule. The rule must name a registered class, because the
    // result of the lookup is dereferenced without a check. The commission doubles as a marker:
    // tests give strategies different values to tell them apart after copying, renaming or
    // importing.
    void Add(const QString& name, const char* rule, TTradeEventTypes events, double commission = 0)
    {
        // Strategies are stored from a chart, as the program does.
        TOrvelChart chart;
        // Declared after its chart, so it is destroyed first, while the chart it was built on
        // still exists.
        TStrategy s(&chart);
        s.SetStrategyName(name);
        s.FCommission = commission;
        s.AddRule(*FindIndicatorClass(rule))->SetEventTypes(events);
        Streams.WriteStrategy(s);
    }
    std::vector<std::string> Names()
    {
        // Sorted, so that callers can compare with a fixed list whatever order the storage
        // reports.
        std::vector<std::string> names;
        Streams.GetStrategyNames(names);
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Keeps the order shown on screen, unlike the store's sorted names, so comparisons check the order
// of the rows as well as their texts.
QStringList Rows(QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0);
    return rows;
}

// Matches the whole text of the first column and gives null when no row has that name; callers
// that dereference the result rely on the name being listed.
QTreeWidgetItem* Row(QTreeWidget* list, const QString& name)
{
    const auto found = list->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

// Drops the earlier selection first, so that an action working on selected rows does not also take
// rows left over from a previous step.
void Focus(TStrategyListForm& form, const QString& name)
{
    form.trvStrategy->clearSelection();
    form.trvStrategy->setCurrentItem(Row(form.trvStrategy, name));
}

// Must be called before the action that opens the input dialog: the dialog is modal, so triggering
// the action does not return until something has closed it. The text is captured by value because
// the handler runs after this function has returned.
void Answer(const QString& text)
{
    WhenShown<QInputDialog>([text](QInputDialog* d) {
        d->setTextValue(text);
        d->accept();
    });
}

using StrategyList = StrategyDialogTest;

} // namespace

TEST_F(StrategyList, ListsDuplicatesRenamesAndDeletes)
{
    // One store and one form serve the whole test, so each step starts from what the previous one
    // left: the copy made by Duplicate is the strategy renamed later, and the renamed one is still
    // there for the deletions.
    TStore store;
    store.Add("Breakout", "TChanBrkOut", etBuy | etExitLong);
    store.Add("Trail", "TTrailingStop", etExitShort);
    TStrategyListForm form(nullptr, &store.Streams);
    EXPECT_EQ(Rows(form.trvStrategy), QStringList({"Breakout", "Trail"}));
    QTreeWidgetItem* breakout = Row(form.trvStrategy, "Breakout");
    // Stored with etBuy and etExitLong, the strategy has check marks in columns 2 and 4, while 3
    // and 5 stay empty.
    EXPECT_EQ(breakout->text(2), "\u2713") << "Buy";
    EXPECT_EQ(breakout->text(3), "") << "Sell";
    EXPECT_EQ(breakout->text(4), "\u2713") << "Short: the long exit";
    EXPECT_EQ(breakout->text(5), "");
    EXPECT_TRUE(form.actIndicatorProperties->isEnabled()) << "the first row is selected";

    // Duplicate refuses a taken name, then stores the copy through the
    // properties dialog.
    Focus(form, "Breakout");
    form.trvStrategy->currentItem()->setSelected(true);
    bool refused = false;
    // The handlers are nested in the order the windows come up: the first name "Trail" is taken,
    // the message box says so, a second input dialog gets "Breakout 2", and the properties dialog
    // confirms the copy. Each handler arms the next one before it returns. Accepting a dialog
    // merely ends its modal loop, so the next window cannot open until the running handler is
    // done.
    WhenShown<QInputDialog>([&](QInputDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Duplicate strategy");
        EXPECT_EQ(d->textValue(), "Breakout_Copy");
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            refused = box->text() == "Strategy with the same name already exists. Please specify another.";
            box->accept();
            Answer("Breakout 2");
            WhenShown<TStratPropForm>([](TStratPropForm* f) {
                EXPECT_EQ(f->edStratName->text(), "Breakout 2");
                // The source has commission 0, so a 3 read back later proves that the edit reached
                // the copy, and after the rename that the settings moved with it.
                f->edCommValue->setValue(3);
                f->btnOk->click();
            });
        });
        d->setTextValue("Trail");
        d->accept();
    });
    form.actDuplicate->trigger();
    EXPECT_TRUE(refused);
    EXPECT_EQ(Rows(form.trvStrategy), QStringList({"Breakout", "Breakout 2", "Trail"}));
    {
        // Read back from the storage rather than from the form, so the check covers what was
        // written and not just what is displayed.
        TStrategy copy(nullptr);
        ASSERT_TRUE(LoadFromStorage(store.Streams, "Breakout 2", copy));
        EXPECT_EQ(copy.FCommission, 3);
        ASSERT_EQ(copy.GetRuleCount(), 1);
    }

    // Rename keeps the rules and settings.
    Focus(form, "Breakout 2");
    Answer("Channel");
    form.actRename->trigger();
    // Still three names, with "Breakout 2" gone: the strategy was moved to its new name, not
    // stored a second time.
    EXPECT_EQ(store.Names(), (std::vector<std::string>{"Breakout", "Channel", "Trail"}));
    {
        TStrategy renamed(nullptr);
        ASSERT_TRUE(LoadFromStorage(store.Streams, "Channel", renamed));
        EXPECT_EQ(renamed.StrategyName(), "Channel");
        EXPECT_EQ(renamed.FCommission, 3);
        EXPECT_EQ(renamed.GetRuleCount(), 1);
        // These events were given to "Breakout" at the start and have now passed through both the
        // duplicate and the rename.
        EXPECT_EQ(store.Streams.GetStrategyFlag("Channel"), etBuy | etExitLong);
    }

    // Deleting the first row selects the new first one; the last leaves
    // nothing selected.
    Focus(form, "Breakout");
    form.trvStrategy->currentItem()->setSelected(true);
    form.actDelete->trigger();
    EXPECT_EQ(Rows(form.trvStrategy), QStringList({"Channel", "Trail"}));
    // The form has to make a row current after the deletion; without one, currentItem() would be
    // null here.
    EXPECT_EQ(form.trvStrategy->currentItem()->text(0), "Channel");
    EXPECT_FALSE(store.Streams.StrategyExists("Breakout"));
    // Both remaining rows go in a single action. With no row left, Delete and Properties have
    // nothing to work on and are disabled, while New needs no row and stays enabled.
    form.trvStrategy->selectAll();
    form.actDelete->trigger();
    EXPECT_EQ(form.trvStrategy->topLevelItemCount(), 0);
    EXPECT_TRUE(store.Names().empty());
    EXPECT_FALSE(form.actDelete->isEnabled());
    EXPECT_FALSE(form.actIndicatorProperties->isEnabled());
    EXPECT_TRUE(form.actNew->isEnabled());
}

TEST_F(StrategyList, NewRunsTheWizardAndPropertiesUpdateTheRow)
{
    TStore store;
    TStrategyListForm form(nullptr, &store.Streams);
    // Armed before the New action is triggered, since the wizard holds control until it closes.
    // The inner handler for "Add signals" is likewise armed before its button is clicked. Go(3)
    // then jumps to that page directly instead of stepping there with Next.
    WhenShown<TStratWizardForm>([](TStratWizardForm* w) {
        w->edStratName->setText("Fresh");
        w->btnNext->click();
        WhenShown<TfrmAddIndicators>([](TfrmAddIndicators* add) {
            add->lvAvailIndicators->topLevelItem(0)->setSelected(true);
            add->accept();
        });
        w->btnAdd->click();
        w->Go(3);
        w->btnOk->click();
    });
    form.actNew->trigger();
    ASSERT_EQ(Rows(form.trvStrategy), QStringList({"Fresh"}));
    EXPECT_TRUE(store.Streams.StrategyExists("Fresh"));
    // The wizard took whichever rule is listed first, so the test asks just for some event and not
    // for particular ones.
    EXPECT_NE(store.Streams.GetStrategyFlag("Fresh"), 0);

    Focus(form, "Fresh");
    WhenShown<TStratPropForm>([](TStratPropForm* f) {
        EXPECT_FALSE(f->edStratName->isEnabled());
        // Removing the sole rule leaves the strategy without events, so its stored flag must drop
        // to 0 and the event columns 2 to 5 of the row must go blank once the dialog closes.
        f->lvIndicators->topLevelItem(0)->setSelected(true);
        f->btnRemove->click();
        f->btnOk->click();
    });
    form.actIndicatorProperties->trigger();
    EXPECT_EQ(store.Streams.GetStrategyFlag("Fresh"), 0);
    for (int c = 2; c < 6; ++c)
        EXPECT_EQ(form.trvStrategy->currentItem()->text(c), "");
}

// Help in the strategy dialogs opens the program's help; the wizard shows
// none.
TEST_F(StrategyList, TheStrategyDialogsHelpOpensTheProgramsHelp)
{
    TTestMainWindow main;
    TStratPropForm properties;
    TfrmAddIndicators add;
    TStratWizardForm wizard;
    for (QDialog* d : std::initializer_list<QDialog*>{&properties, &add}) {
        // Cleared for each dialog, so the comparison with a single entry proves that this click
        // sent one command and that no earlier click is counted.
        main.Log.clear();
        auto* help = d->findChild<QPushButton*>("btnHelp");
        ASSERT_TRUE(help) << d->metaObject()->className();
        help->click();
        EXPECT_EQ(main.Log, std::vector<std::string>{"command Help"}) << d->metaObject()->className();
    }
    // Either having no help button or hiding it will do. The test uses isHidden() because the
    // wizard is never shown here: isVisible() would be false for any of its children, hidden or
    // not.
    auto* hidden = wizard.findChild<QPushButton*>("btnHelp");
    EXPECT_TRUE(!hidden || hidden->isHidden());
}

TEST_F(StrategyList, ExchangeFileRoundTripAndByteLayout)
{
    TStore store;
    // The commissions 1, 2 and 3 tell the strategies apart. They are exported as C, A, B, which is
    // not alphabetical, so sorting anywhere on the way out or in would be noticed.
    store.Add("A", "TChanBrkOut", etBuy | etSell, 1);
    store.Add("B", "TTrailingStop", etExitLong, 2);
    store.Add("C", "TStochCross", etBuy, 3);
    TMemoryStream file;
    ExportStrategies(store.Streams, {"C", "A", "B"}, file);

    // Three records back to back, each a whole component stream of a
    // strategy named "StoredStrat" and its index.
    file.SetPosition(0);
    QStringList roots, names;
    // The file holds no count that this loop uses; it reads until the position reaches the end.
    // That works only if reading one component consumes exactly its own record, otherwise the next
    // four bytes would not be the signature.
    while (file.GetPosition() < file.GetSize()) {
        char signature[4];
        const int64_t at = file.GetPosition();
        file.ReadBuffer(signature, 4);
        EXPECT_EQ(std::string(signature, 4), "TPF0");
        // The signature was just peeked at. The reader expects it as part of the record, so the
        // position goes back to the record's start.
        file.SetPosition(at);
        TStrategy s(nullptr);
        TReader(file).ReadRootComponent(&s);
        roots << s.objectName();
        names << s.FStrategyName;
    }
    EXPECT_EQ(roots, QStringList({"StoredStrat0", "StoredStrat1", "StoredStrat2"}));
    EXPECT_EQ(names, QStringList({"C", "A", "B"}));
    // Imported into an empty store: equal; into the same store: kept apart.
    TStore other;
    // The loop above left the position at the end, where an import would find no records. The same
    // rewind is needed before every later import from this stream.
    file.SetPosition(0);
    EXPECT_EQ(ImportStrategies(other.Streams, file), QStringList({"C", "A", "B"}));
    for (const char* name : {"A", "B", "C"}) {
        TOrvelChart chart;
        TStrategy mine(&chart), theirs(&chart);
        // Both sides are loaded from storage and compared with each other, so the test does not
        // depend on what a rule's default settings are.
        ASSERT_TRUE(LoadFromStorage(store.Streams, name, mine));
        ASSERT_TRUE(LoadFromStorage(other.Streams, name, theirs));
        EXPECT_EQ(mine.FCommission, theirs.FCommission) << name;
        ASSERT_EQ(theirs.GetRuleCount(), 1) << name;
        EXPECT_STREQ(mine.GetRule(0)->metaObject()->className(), theirs.GetRule(0)->metaObject()->className());
        EXPECT_EQ(mine.GetRule(0)->EventTypes(), theirs.GetRule(0)->EventTypes()) << name;
        EXPECT_EQ(store.Streams.GetStrategyFlag(name), other.Streams.GetStrategyFlag(name));
    }
    file.SetPosition(0);
    // The returned names are those actually stored, in file order. "A" is taken, so it becomes
    // "A_Imported"; on the next import both of these are taken and the result is "A_Imported2".
    EXPECT_EQ(ImportStrategies(store.Streams, file), QStringList({"C_Imported", "A_Imported", "B_Imported"}));
    file.SetPosition(0);
    EXPECT_EQ(ImportStrategies(store.Streams, file), QStringList({"C_Imported2", "A_Imported2", "B_Imported2"}));
    TStrategy untouched(nullptr);
    LoadFromStorage(store.Streams, "A", untouched);
    EXPECT_EQ(untouched.FCommission, 1);

    // A file with no bytes counts as one with zero strategies: it gives an empty list and no
    // exception.
    TMemoryStream empty;
    EXPECT_TRUE(ImportStrategies(store.Streams, empty).isEmpty());

    // Through the list's commands and a real file.
    QTemporaryDir dir;
    const QString path = dir.path() + "/three.sef";
    {
        TStrategyListForm form(nullptr, &store.Streams);
        // The form opens with its first row selected and the store now holds nine strategies, so
        // the selection is cleared before exactly three are chosen for export.
        form.trvStrategy->clearSelection();
        for (const char* name : {"A", "B", "C"})
            Row(form.trvStrategy, name)->setSelected(true);
        form.ExportTo(path);
    }
    TStore third;
    TStrategyListForm form(nullptr, &third.Streams);
    // The same form must list the imported strategies at once, without being opened again.
    form.ImportFrom(path);
    EXPECT_EQ(Rows(form.trvStrategy), QStringList({"A", "B", "C"}));
}

TEST_F(StrategyList, HostileFilesAreRefusedWithNothingStored)
{
    TStore source;
    source.Add("A", "TChanBrkOut", etBuy);
    TMemoryStream good;
    ExportStrategies(source.Streams, {"A"}, good);
    // The well-formed record from which most of the damaged files below are made, so that each
    // differs from a valid file in one respect.
    const std::vector<uint8_t> record = good.Bytes();

    // Writes any object as a root component. With a chart as the root, the stream itself is well
    // formed and just the class is wrong.
    auto write = [](QObject& root) {
        TMemoryStream s;
        TWriter(s).WriteRootComponent(&root);
        return s.Bytes();
    };
    // A window inside a strategy, and a root that is no strategy.
    std::vector<uint8_t> windowInside, wrongRoot;
    {
        TOrvelChart chart;
        chart.setObjectName("Chart");
        wrongRoot = write(chart);
    }
    {
        // The strategy's child list holds a chart class instead of a rule:
        // the class name of the rule is swapped for one of the same length.
        windowInside = record;
        // Both names have 11 characters, so the copy overwrites in place and the record's lengths
        // still agree; the reader meets a readable child of a class that does not belong there.
        const std::string rule = "TChanBrkOut";
        const std::string foreign = "TOrvelChart";
        auto at = std::search(windowInside.begin(), windowInside.end(), rule.begin(), rule.end());
        ASSERT_NE(at, windowInside.end());
        std::copy(foreign.begin(), foreign.end(), at);
    }
    std::vector<uint8_t> cut(record.begin(), record.end() - 3);
    // A complete record followed by half of another. The first could be read and stored before the
    // damage is met, so this case checks that an import stores nothing unless the whole file is
    // good.
    std::vector<uint8_t> twoThenCut = record;
    twoThenCut.insert(twoThenCut.end(), record.begin(), record.begin() + record.size() / 2);
    std::vector<uint8_t> huge = record;
    {
        // A string length far past the end of the record.
        const std::string name = "StoredStrat0";
        auto at = std::search(huge.begin(), huge.end(), name.begin(), name.end());
        ASSERT_NE(at, huge.end());
        *(at - 1) = 0xFF;
        // The byte before the 12-character name now claims 255 characters, while the record is cut
        // to four bytes after it. Shrinking the vector leaves the earlier position valid.
        huge.resize(std::distance(huge.begin(), at) + 4);
    }
    // Starts with the right signature, so checking that alone would let it through; the failure
    // has to come from reading what follows.
    std::vector<uint8_t> garbage = {'T', 'P', 'F', '0', 0xFF, 0xFF, 0xFF, 0xFF};

    struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {{"wrong root class", wrongRoot},
                 {"a chart inside", windowInside},
                 {"cut record", cut},
                 {"second record cut", twoThenCut},
                 {"huge length", huge},
                 {"garbage", garbage}};
    for (auto& c : cases) {
        // A new store for each case, so a strategy left behind by one file cannot be blamed on
        // another.
        TStore target;
        TMemoryStream file;
        file.WriteBuffer(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        file.SetPosition(0);
        try {
            ImportStrategies(target.Streams, file);
            // Reached only when the import did not throw. An exception of an unrelated type is not
            // caught below and fails the test by itself.
            ADD_FAILURE() << c.what << " was imported";
        } catch (const Exception& e) {
            // The same message is expected wherever in the file the reading fails, so lower-level
            // stream errors must not reach the user.
            EXPECT_STREQ(e.what(), "Incorrect file format or the file is damaged") << c.what;
        }
        EXPECT_TRUE(target.Names().empty()) << c.what;
    }
}

TEST_F(StrategyList, FileErrorsAreShownInsideTheDialogWhichStaysOpen)
{
    TStore store;
    store.Add("A", "TChanBrkOut", etBuy);
    TMemoryStream good;
    ExportStrategies(store.Streams, {"A"}, good);
    const std::vector<uint8_t> record = good.Bytes();
    QTemporaryDir dir;
    const QString damaged = dir.path() + "/damaged.sef";
    {
        // A record cut short.
        TFileStream file(damaged.toStdString(), fmCreate);
        // Three bytes short of a full record. The block around the stream closes the file before
        // the dialog imports it.
        file.WriteBuffer(record.data(), static_cast<int64_t>(record.size() - 3));
    }
    const QString unwritable = dir.path() + "/no such folder/out.sef";

    TStrategiesForm dialog(nullptr, &store.Streams);
    dialog.show();
    TStrategyListForm& list = *dialog.StrategyListForm1;
    const struct {
        const char* what;
        std::function<void()> run;
        QString shown;
    } cases[] = {
        {"a damaged file imported", [&] { list.ImportFrom(damaged); }, "Incorrect file format or the file is damaged"},
        {"an export to a folder that is not there",
         [&] {
             Focus(list, "A");
             list.ExportTo(unwritable);
         },
         "Cannot create file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString text;
        QWidget* window = nullptr;
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            // The box may be parented to the list inside the dialog, so its top-level window is
            // what counts. A box without a parent leaves null, which fails the comparison instead
            // of crashing.
            window = box->parentWidget() ? box->parentWidget()->window() : nullptr;
            box->accept();
        });
        // The error has to end in the message box; the caller must not see an exception.
        EXPECT_NO_THROW(c.run());
        // Just the beginning is compared, which leaves room for details after it.
        EXPECT_TRUE(text.startsWith(c.shown)) << text.toStdString();
        EXPECT_EQ(window, &dialog) << "the message belongs to the Strategies dialog";
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Rows(list.trvStrategy), QStringList{"A"});
    }
    EXPECT_FALSE(QFileInfo::exists(unwritable));
}
