// The lookup pages and dialogs of the local feed, on the offscreen platform,
// over the sample data, with a small stand-in for the feed's folder lists.
#include "SampleData.h"

#include "localfeed/storage/LocalCollections.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/ui/FolderListing.h"
#include "localfeed/ui/FolderManagerForm.h"
#include "localfeed/ui/MetaStockForm.h"
#include "localfeed/ui/ScanForm.h"
#include "localfeed/ui/SymbolForm.h"
#include "localfeed/ui/SymbolWizardForm.h"

#include "core/contract/DataFeedIntf.h"

#include "platform/ExceptionHandler.h"
#include "platform/Translator.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <map>

namespace localfeed::test {

// The font configuration library keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by its exact C name, so neither the name nor the
    // linkage may change. The line suppresses leaks that have the library in their call stack.
    return "leak:libfontconfig\n";
}

namespace {

// Keeps the folder lists in memory, one per format. The members are public so that a test can set
// them before a form is built and read them after it has stored something.
class TFeedDouble : public ILocalFeedServices {
public:
    std::map<int, std::vector<std::string>> Folders;
    std::string File;
    int Saves = 0;
    std::vector<std::string> LoadFolders(TLocalSymbolFormat format) const override
    {
        // Uses find because operator[] would insert an entry and is not allowed in a const method.
        // A format without an entry gives an empty list, which is what makes a page start its
        // first scan.
        const auto it = Folders.find(format);
        return it == Folders.end() ? std::vector<std::string>() : it->second;
    }
    void SaveFolders(TLocalSymbolFormat format, const std::vector<std::string>& folders) override
    {
        Folders[format] = folders;
        ++Saves;
    }
    std::string CollectionFile() const override { return File; }
};

// Counts references but never deletes itself, so it can live on the stack. The count starts at 0,
// which makes it exactly the number of references the pages hold.
class TListenerDouble : public ILookupListener {
public:
    int Confirmed = 0;
    int References = 0;
    HRESULT QueryInterface(const TGUID&, void** obj) override
    {
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    int32_t AddRef() override { return ++References; }
    int32_t Release() override { return --References; }
    void ConfirmSelection() override { ++Confirmed; }
};

class LookupPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before any widget is built, so this comes first.
        TestApplication();
        // Errors that would be displayed are collected as text instead. The handler holds a
        // pointer to this fixture, so TearDown must put the old one back before the fixture is
        // destroyed.
        FOldHandler = SetExceptionHandler([this](std::exception_ptr e) { FErrors.push_back(ExceptionMessage(e)); });
        FFeed.File = FTmp / "collect.dat";
    }
    void TearDown() override { SetExceptionHandler(FOldHandler); }

    // Finds a widget below w by its object name. A missing one is reported with its name, but the
    // null pointer is still returned: the ASSERT macros cannot be used in a function that returns
    // a value.
    template <class T> static T* Child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Selects the rows whose symbol and periodicity columns match.
    static void Select(QTreeWidget* list, const QString& symbol, const QString& periodicity = QString())
    {
        // Rows are only added to the selection, so several calls build it up together. A null
        // periodicity matches any row of the symbol, whereas an empty but non-null string would
        // match only rows with an empty column.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list->topLevelItem(i);
            if (row->text(lcSymbol) == symbol && (periodicity.isNull() || row->text(lcPeriodicity) == periodicity))
                row->setSelected(true);
        }
    }
    static void Shoot(QWidget* w, const char* name)
    {
        // Pictures are written only when the variable names a folder; otherwise the call does
        // nothing.
        if (const char* dir = std::getenv("HV_SCREENSHOTS"))
            w->grab().save(QString("%1/%2.png").arg(dir, name));
    }

    TTempFolder FTmp;
    TFeedDouble FFeed;
    std::vector<std::string> FErrors;
    TExceptionHandler FOldHandler;
};

TEST_F(LookupPages, FolderPagesListTheSampleDataAndReturnTheChosenIdentifiers)
{
    const std::string ms = SampleMetaStock(), csi = SampleCSI();
    FFeed.Folders[lsfMetaStock] = {ms};
    FFeed.Folders[lsfCSI] = {csi};
    QWidget host;
    TListenerDouble listener;
    auto* msPage = new TMetaStockForm(&host, FFeed, false, &listener);
    auto* csiPage = new TMetaStockForm(&host, FFeed, true, &listener);
    // Each page takes one reference when it is built.
    EXPECT_EQ(listener.References, 2);
    host.show();
    msPage->show();
    csiPage->show();

    auto* list = Child<QTreeWidget>(msPage, "TreeList");
    EXPECT_EQ(Child<QComboBox>(msPage, "cbxFolders")->currentText().toStdString(), ms);
    ASSERT_EQ(list->topLevelItemCount(),
              8); // five daily, two intraday, one tick entry
    // Three ORVA files differ only in their periodicity: it stands next to
    // the symbol, in view.
    EXPECT_EQ(list->header()->visualIndex(localfeed::lcPeriodicity), localfeed::lcFirstDate);
    EXPECT_EQ(list->header()->visualIndex(localfeed::lcInterval), localfeed::lcFirstDate + 1);
    // The three calls select four rows, since ORVA has two intraday entries: one daily, two
    // intraday, and one for IDX500.
    Select(list, "ORVA", "Daily");
    Select(list, "ORVA", "Intraday");
    Select(list, "IDX500", "Intraday");
    auto idents = msPage->GetSelectedIdents();
    // Sorted so that the check does not depend on the order in which the page returns its rows.
    std::sort(idents.begin(), idents.end());
    EXPECT_EQ(idents, (std::vector<std::string>{"MetaStock|" + ms + "|IDX500|1|1", "MetaStock|" + ms + "|ORVA|1|0",
                                                "MetaStock|" + ms + "|ORVA|1|5", "MetaStock|" + ms + "|ORVA|2|0"}));
    // The signal is emitted directly instead of simulating mouse events; the page must pass it on
    // to the listener as a confirmation.
    emit list->itemDoubleClicked(list->selectedItems().first(), 0);
    EXPECT_EQ(listener.Confirmed, 1);

    auto* csiList = Child<QTreeWidget>(csiPage, "TreeList");
    ASSERT_EQ(csiList->topLevelItemCount(), 4);
    Select(csiList, "CLZ24");
    EXPECT_EQ(csiPage->GetSelectedIdents(), std::vector<std::string>{"CSI|" + csi + "|CLZ24|0|0"});
    // CSI entries show no periodicity, and their identifiers end in two zeros.
    EXPECT_EQ(csiList->topLevelItem(0)->text(lcPeriodicity), "");
    Shoot(msPage, "metastock-page");

    // Shown again, the page takes the stored list anew and keeps its folder.
    FFeed.Folders[lsfMetaStock] = {FTmp.Path(), ms};
    // The page's folder now stands second in the stored list, so it has to be found again by its
    // name, not its position.
    msPage->hide();
    msPage->show();
    auto* box = Child<QComboBox>(msPage, "cbxFolders");
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentText().toStdString(), ms);
    EXPECT_EQ(list->topLevelItemCount(), 8);

    // The host would delete its pages too, but it was declared before the listener and so outlives
    // it. Deleting them here lets them release the listener while it still exists, and lets the
    // test check that the count returns to 0.
    delete msPage;
    delete csiPage;
    EXPECT_EQ(listener.References, 0);
    EXPECT_TRUE(FErrors.empty());
}

// A first activation with no stored folder opens the scan, which starts by
// itself on the local disks; the folders found become the page's list and
// are stored.
TEST_F(LookupPages, FirstActivationScansAndStoresTheFoldersFound)
{
    // The drive source is shared by all scan forms, so the old one is kept and put back at the
    // end. The fixed drive leads to the sample data; the removable one only shows that such drives
    // start unchecked.
    const auto oldSource = TScanForm::SetDriveSource([] {
        return std::vector<TScanDrive>{{SampleData(), dkFixed}, {"/nowhere", dkRemovable}};
    });
    QWidget host;
    auto* page = new TMetaStockForm(&host, FFeed, false, nullptr);
    host.show();
    QElapsedTimer clock;
    clock.start();
    bool sawScan = false;
    QTimer poll;
    // ActivatePage does not return while the scan dialog is open, so the test has to act from a
    // timer that the dialog's own event loop serves.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Gives null until the scan dialog is the active window; the next tick then tries again.
        auto* scan = qobject_cast<TScanForm*>(QApplication::activeModalWidget());
        if (!scan)
            return;
        auto* found = scan->findChild<QListWidget*>("lbxFound");
        // Waits for the scan to end with something found, so that pressing OK hands over a
        // complete list.
        if (!scan->Scanning() && found->count() > 0) {
            sawScan = true;
            EXPECT_EQ(scan->findChild<QListWidget*>("lbxDrives")->item(0)->checkState(), Qt::Checked);
            EXPECT_EQ(scan->findChild<QListWidget*>("lbxDrives")->item(1)->checkState(), Qt::Unchecked);
            Shoot(scan, "scan");
            scan->findChild<QPushButton*>("btnOK")->click();
        } else if (clock.elapsed() > 30000) {
            // Closes the dialog after 30 seconds so that a failed scan cannot hang the run;
            // sawScan then stays false and the test fails.
            scan->reject();
        }
    });
    poll.start(10);
    // No MetaStock folder is stored yet, so this opens the scan and returns once the timer has
    // closed it.
    page->ActivatePage();
    poll.stop();
    EXPECT_TRUE(sawScan);
    EXPECT_EQ(FFeed.Folders[lsfMetaStock], std::vector<std::string>{SampleMetaStock()});
    EXPECT_EQ(Child<QTreeWidget>(page, "TreeList")->topLevelItemCount(), 8);
    TScanForm::SetDriveSource(oldSource);
}

TEST_F(LookupPages, FolderManagerChecksAndRemoves)
{
    // This folder is never created, so it must fail the check.
    const std::string gone = FTmp / "gone";
    TFolderManagerForm manager(nullptr, [](const std::string& f) { return IsDataFolder(lsfMetaStock, f); });
    manager.SetFolders({SampleMetaStock(), gone, SampleCSI()});
    auto* remove = Child<QPushButton>(&manager, "btnRemove");
    EXPECT_FALSE(remove->isEnabled()); // nothing focused
    // Drops the folders that the function given above rejects: the missing one and the CSI folder,
    // which is no MetaStock folder. One of three remains.
    manager.CheckAll();
    EXPECT_EQ(manager.Folders(), std::vector<std::string>{SampleMetaStock()});
    manager.AddFolder(SampleMetaStock()); // listed already
    EXPECT_EQ(manager.Folders().size(), 1u);
    auto* list = Child<QListWidget>(&manager, "lbxFolders");
    // The button follows the current row, so it is enabled once a row is current and disabled
    // again when the last one has been removed.
    list->setCurrentRow(0);
    EXPECT_TRUE(remove->isEnabled());
    manager.Remove();
    EXPECT_TRUE(manager.Folders().empty());
    EXPECT_FALSE(remove->isEnabled());
}

TEST_F(LookupPages, WizardPagesInOrderWithTheErrorOfABadFolder)
{
    const std::string bad = SampleData() + "/Empty"; // sorts before MetaStock: listed first
    fs::create_directories(bad);
    FFeed.Folders[lsfMetaStock] = {SampleMetaStock(), bad};
    FFeed.Folders[lsfCSI] = {SampleCSI()};
    TSymbolWizardForm wizard(nullptr, FFeed);
    wizard.show();
    // The bad folder is listed first and is therefore opened as soon as the wizard shows. Its
    // error goes to the exception handler and the wizard stays usable.
    ASSERT_EQ(FErrors, std::vector<std::string>{"Folder '" + bad + "' is not a MetaStock Storage"});

    auto* top = Child<QWidget>(&wizard, "pnlTop");
    auto* pageLabel = Child<QLabel>(&wizard, "lblPage");
    auto* back = Child<QPushButton>(&wizard, "btnBack");
    auto* next = Child<QPushButton>(&wizard, "btnNext");
    // Checks the page name together with the controls that depend on it: the header, the Back
    // button and the text of the Next button.
    const auto expectPage = [&](const char* name, bool header, bool backEnabled, const char* nextText) {
        SCOPED_TRACE(name);
        EXPECT_EQ(wizard.PageName(), name);
        EXPECT_EQ(pageLabel->text(), name);
        EXPECT_EQ(top->isVisible(), header);
        EXPECT_EQ(back->isEnabled(), backEnabled);
        EXPECT_EQ(next->text(), nextText);
    };
    expectPage("Format", true, true, "Next >"); // the wizard starts at the format
    back->click();
    expectPage("Welcome", false, false, "Next >");
    // The first click leads from Welcome to Format, the second from Format to Databases.
    next->click();
    next->click();
    expectPage("Databases", true, true, "Next >");

    auto* folders = Child<QComboBox>(&wizard, "cbxFolders");
    auto* list = Child<QTreeWidget>(&wizard, "TreeList");
    // The bad folder is still the current one, so there is nothing to list until another is
    // chosen.
    EXPECT_EQ(list->topLevelItemCount(), 0);
    folders->setCurrentIndex(folders->findText(QString::fromStdString(SampleMetaStock())));
    ASSERT_EQ(list->topLevelItemCount(), 8);
    Select(list, "KSTR");
    Shoot(&wizard, "wizard-databases");
    next->click();
    expectPage("Finish", false, true, "Finish");
    // On the last page the same button accepts the dialog instead of moving on.
    next->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    const auto chosen = wizard.SelectedSymbols();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], (TLocalSymbol{"KSTR", "Kestrel Mining Corporation", lsfMetaStock, SampleMetaStock()}));

    // Changing the format swaps the folder list and loads the first CSI folder. The error count
    // stays at one, the message from the start.
    Child<QRadioButton>(&wizard, "radCSI")->click();
    EXPECT_EQ(folders->currentText().toStdString(), SampleCSI());
    EXPECT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(FErrors.size(), 1u);
}

TEST_F(LookupPages, CollectionPageKeepsItsCollectionsInTheFile)
{
    const std::string ms = SampleMetaStock(), csi = SampleCSI();
    TListenerDouble listener;
    {
        // The page lives in its own block because its destructor writes the file that the second
        // form reads.
        TSymbolForm page(nullptr, FFeed, &listener);
        auto* box = Child<QComboBox>(&page, "cbxCollection");
        auto* add = Child<QPushButton>(&page, "btnAdd");
        EXPECT_EQ(box->count(), 0);
        EXPECT_FALSE(add->isEnabled());
        page.NewList("Stocks");
        page.NewList("Futures");
        // Names that differ only in case count as the same. The refused name leaves the current
        // collection as it was.
        EXPECT_THROW(page.NewList("stocks"), ECollectionError);
        EXPECT_EQ(box->currentText(), "Futures");
        // Futures was created second but stands first: the box is sorted by name.
        EXPECT_EQ(box->itemText(0), "Futures");
        EXPECT_TRUE(add->isEnabled());
        // Symbols go into the current collection, here Futures; index 1 selected below is Stocks.
        page.AddSymbols({{"CLZ24", "Crude Oil Dec 24", lsfCSI, csi}, {"GCG25", "Gold Feb 25", lsfCSI, csi}});
        page.SelectCollection(1);
        page.AddSymbols({{"ORVA", "Orvala Industries", lsfMetaStock, ms},
                         {"KSTR", "Kestrel Mining Corporation", lsfMetaStock, ms}});
        auto* list = Child<QTreeWidget>(&page, "trvSymbols");
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(0)->text(0),
                  "Kestrel Mining Corporation"); // sorted by description
        list->selectAll();
        EXPECT_TRUE(Child<QPushButton>(&page, "btnDelete")->isEnabled());
        // A collection stores no periodicity, so its identifiers ask for daily data: periodicity
        // 2, interval 0.
        EXPECT_EQ(page.GetSelectedIdents(),
                  (std::vector<std::string>{"MetaStock|" + ms + "|KSTR|2|0", "MetaStock|" + ms + "|ORVA|2|0"}));
        list->clearSelection();
        list->topLevelItem(0)->setSelected(true);
        // Removes Kestrel, the first row by description, and leaves ORVA. With the selection gone
        // the Delete button is disabled again.
        page.DeleteSymbols();
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(1), "ORVA");
        EXPECT_FALSE(Child<QPushButton>(&page, "btnDelete")->isEnabled());
        Shoot(&page, "collections");
    } // destroyed: the file is written

    // Built on the same file, so what it shows is what the first page wrote, including the
    // deletion.
    TSymbolForm again(nullptr, FFeed, nullptr);
    TLocalCollections& c = again.Collections();
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(c.Items(0).Name, "Futures");
    EXPECT_EQ(c.Items(0).Symbols.size(), 2u);
    EXPECT_EQ(c.Items(1).Symbols, (std::vector<TLocalSymbol>{{"ORVA", "Orvala Industries", lsfMetaStock, ms}}));
    // Each call deletes the current collection, so the second one must find the remaining
    // collection current. After that nothing can be added.
    again.DeleteList();
    again.DeleteList();
    EXPECT_EQ(Child<QComboBox>(&again, "cbxCollection")->count(), 0);
    EXPECT_EQ(Child<QTreeWidget>(&again, "trvSymbols")->topLevelItemCount(), 0);
    EXPECT_FALSE(Child<QPushButton>(&again, "btnAdd")->isEnabled());
    EXPECT_TRUE(FErrors.empty());
}

TEST_F(LookupPages, AnUnwritableCollectionFileGoesToTheExceptionDisplay)
{
    // A plain file takes the place of the folder that the collection file would need.
    WriteBytes(FTmp / "file", {1});
    FFeed.File = FTmp / "file/collect.dat"; // a folder that cannot be made
    {
        // The write happens when the page is destroyed. Its failure must not leave the destructor
        // as an exception, so it arrives at the handler.
        TSymbolForm page(nullptr, FFeed, nullptr);
        page.NewList("Lost");
    }
    EXPECT_EQ(FErrors.size(), 1u);
    WriteBytes(FTmp / "collect.dat", {9, 0, 0, 0});
    FFeed.File = FTmp / "collect.dat";
    // A failed read, unlike a failed write, reaches the caller. Since the constructor throws, the
    // form's destructor does not run.
    EXPECT_THROW(TSymbolForm(nullptr, FFeed, nullptr), EReadError);
}

// The forms take their texts from the program's language.
TEST_F(LookupPages, FormsSpeakTheProgramsLanguage)
{
    // The built-in text stands left of the equals sign and its translation right of it, so "Next
    // >=Avanti >" translates "Next >".
    WriteBytes(FTmp / "Italian.sib", [] {
        const std::string text = "[LocalFeed]\nSymbol Wizard=Procedura guidata\nNext >=Avanti >\nFormat=Formato\n"
                                 "Description=Descrizione\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    // One dispatcher serves the whole process, so the language and folder are set back at the end;
    // otherwise later tests would see Italian texts.
    TLanguageDispatcher& languages = TLanguageDispatcher::Instance();
    const std::string oldFolder = languages.LanguageFolder();
    languages.SetLanguageFolder(FTmp.Path() + "/");
    languages.SetLanguage("Italian");
    {
        // The wizard is gone before the language changes back.
        TSymbolWizardForm wizard(nullptr, FFeed);
        EXPECT_EQ(wizard.windowTitle(), "Procedura guidata");
        EXPECT_EQ(Child<QPushButton>(&wizard, "btnNext")->text(), "Avanti >");
        EXPECT_EQ(Child<QLabel>(&wizard, "lblPage")->text(), "Formato");
        EXPECT_EQ(Child<QTreeWidget>(&wizard, "TreeList")->headerItem()->text(lcDescription), "Descrizione");
        EXPECT_EQ(Child<QPushButton>(&wizard, "btnBack")->text(), "< Back"); // no translation: as it is
    }
    languages.SetLanguage(BuiltInLanguage);
    languages.SetLanguageFolder(oldFolder);
}

// Stop during a scan ends it after the current folder; what was found stays
// checked, and the dialog is ready for another start.
TEST_F(LookupPages, StopEndsTheScanAndKeepsWhatWasFound)
{
    // Three folders could be found, so stopping after the first leaves a visible difference.
    for (const char* f : {"a/ms", "b/ms", "c/ms"})
        TMetaStockStorage::CreateFolder(FTmp / f);
    TScanForm scan(nullptr, [](const std::string& f) { return IsDataFolder(lsfMetaStock, f); });
    scan.SetDrives({{FTmp.Path(), dkFixed}});
    auto* found = Child<QListWidget>(&scan, "lbxFound");
    auto* stop = Child<QPushButton>(&scan, "btnStop");
    // Presses Stop from inside the insertion of the first found row, which is in the middle of the
    // scan. The button is the connection's context object, so the connection ends with it.
    QObject::connect(found->model(), &QAbstractItemModel::rowsInserted, stop, [stop] {
        EXPECT_TRUE(stop->isEnabled());
        stop->click();
    });
    scan.show();
    // Returns only after the scan has ended, so the results can be checked at once.
    scan.StartScan();
    EXPECT_FALSE(scan.Scanning());
    // Only a/ms was reached; b/ms and c/ms come after the stop.
    EXPECT_EQ(scan.CheckedFolders(), std::vector<std::string>{FTmp / "a/ms"});
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(&scan, "btnStart")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(&scan, "btnOK")->isEnabled());
}

} // namespace

} // namespace localfeed::test
