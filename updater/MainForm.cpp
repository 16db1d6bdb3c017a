/*
 * Runs the wizard and takes the ticked products through one TWebUpdate, one at a time. Leaving the
 * product list fills FProductQueue, entering the progress page starts its first product, and
 * ProductDone then starts the next one or moves on to the finish page. The component raises its
 * events on its own thread, so they touch widgets only through Post; FCancel is atomic because
 * both threads use it. A failed run sets FFailed before its ProductDone is delivered, and
 * ProductDone then leaves the closing to the error handler.
 */
#include "updater/MainForm.h"

#include "platform/Paths.h"
#include "platform/Registry.h"
#include "updater/UpdateSettings.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include <climits>

namespace LiveUpdate {

namespace {

const char* const SErrorFormat = "The following error occured during process: %1. Please contact the software vendor.";

// The progress page stays incomplete: only the end of the updates moves on.
class TProgressPage : public QWizardPage {
public:
    using QWizardPage::QWizardPage;
    // False only keeps the Next button disabled. ProductDone can still call next(), which asks
    // validateCurrentPage and not this method.
    bool isComplete() const override { return false; }
};

QPixmap Watermark()
{
    QPixmap pm(90, 320);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    g.setColorAt(1, QColor(0x8f, 0xb8, 0xe8));
    p.fillRect(pm.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 150), 3));
    // drawArc counts angles in sixteenths of a degree. For i = 2 the arc lies in a 34 by 34 square
    // at (28, 48), starts at 170 degrees and spans 270.
    for (int i = 0; i < 3; ++i) // a circling arrow of three arcs
        p.drawArc(QRect(20 + i * 4, 40 + i * 4, 50 - i * 8, 50 - i * 8), 90 * 16 + i * 40 * 16, 270 * 16);
    return pm;
}

// The title goes into the markup unescaped, so it needs the wizard's RichText title format, and a
// "<" in it would be read as a tag. The page has no parent until setPage takes it over.
QWizardPage* MakePage(const char* name, const QString& title, const QString& subTitle, const QPixmap& watermark)
{
    QWizardPage* page = new QWizardPage;
    page->setObjectName(name);
    page->setTitle("<span style=\"font-size:16pt; font-weight:bold\">" + title + "</span>");
    page->setSubTitle(subTitle);
    page->setPixmap(QWizard::WatermarkPixmap, watermark);
    return page;
}

} // namespace

void ConvertPathPrefix(std::string& path, const std::function<std::string(const std::string&)>& productPath)
{
    try {
        // Only the first "[" and the first "]" count: in "a]b[N]" they stand in the wrong order,
        // so that path stays as it is.
        const size_t open = path.find('[');
        const size_t close = path.find(']');
        if (open == std::string::npos || close == std::string::npos || close < open)
            return;
        const QString token = QString::fromStdString(path.substr(open, close - open + 1));
        const std::string name = path.substr(open + 1, close - open - 1);
        QString converted = QString::fromStdString(path);
        // An empty answer replaces the token too: "[N]" for an unknown name becomes an empty
        // string, which ResolveTarget refuses.
        converted.replace(token, QString::fromStdString(productPath(name)), Qt::CaseInsensitive);
        path = converted.toStdString();
    } catch (...) {
        // A failed conversion leaves the path as it was, which the component
        // then refuses as a folder the product does not know.
    }
}

TMainForm::TMainForm(QWidget* parent)
    : QWizard(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      wuUpdate(std::make_unique<TWebUpdate>())
{
    setObjectName("MainForm");
    setWindowTitle(ApplicationTitle);
    setWizardStyle(QWizard::ClassicStyle);
    setTitleFormat(Qt::RichText);
    setOptions(QWizard::NoBackButtonOnStartPage | QWizard::HaveNextButtonOnLastPage);
    setButtonText(QWizard::BackButton, "< &Back");
    setButtonText(QWizard::NextButton, "&Next >");
    setButtonText(QWizard::CommitButton, "&Next >");
    setButtonText(QWizard::FinishButton, "&Finish");
    setButtonText(QWizard::CancelButton, "Cancel");
    setButtonText(QWizard::HelpButton, "&Help");
    setButtonText(QWizard::CustomButton1, "To &Start Page");
    setButtonText(QWizard::CustomButton2, "To &Last Page");
    // The stretch comes first, so the buttons gather on the right; a button has to be in this list
    // to be shown.
    setButtonLayout({QWizard::Stretch, QWizard::BackButton, QWizard::NextButton, QWizard::CommitButton,
                     QWizard::FinishButton, QWizard::CancelButton});

    // The program's folder is the current folder, as the installed products'
    // relative settings expect.
    QDir::setCurrent(QString::fromStdString(ExtractFileDir(ProgramDir())));

    const QPixmap watermark = Watermark();
    setPage(pgWellcomeId, MakePage("pgWellcome", "Welcome",
                                   "This Wizard will check for any upgrades to Pyralis products", watermark));

    QWizardPage* list = MakePage("pgProductList", "Product Selection",
                                 "Select the product you want to update from internet", watermark);
    chbProducts = new QListWidget(list);
    chbProducts->setObjectName("chbProducts");
    (new QVBoxLayout(list))->addWidget(chbProducts);
    // Leaving the list fixes the queue: there is no way back from the updates.
    list->setCommitPage(true);
    setPage(pgProductListId, list);

    auto* progress = new TProgressPage;
    progress->setObjectName("pgProgress");
    progress->setTitle("<span style=\"font-size:16pt; font-weight:bold\">Update in progress</span>");
    progress->setSubTitle(" ");
    progress->setPixmap(QWizard::WatermarkPixmap, watermark);
    auto* layout = new QVBoxLayout(progress);
    lblProgress = new QLabel(progress);
    lblProgress->setObjectName("lblProgress");
    lblProgress->setWordWrap(true);
    auto* wait = new QLabel("Please wait for update to finish", progress);
    wait->setObjectName("Label1");
    pbProgress = new QProgressBar(progress);
    pbProgress->setObjectName("pbProgress");
    // This range holds until the first OnFileProgress, which sets the maximum from the file's
    // size.
    pbProgress->setRange(0, 100);
    memReport = new QPlainTextEdit(progress);
    memReport->setObjectName("memReport");
    memReport->setReadOnly(true);
    layout->addWidget(lblProgress);
    layout->addWidget(wait);
    layout->addWidget(pbProgress);
    layout->addWidget(memReport, 1);
    progress->setCommitPage(true); // and none back to the updates from the finish page
    setPage(pgProgressId, progress);

    // Kept in a member because ProductDone changes the subtitle after a cancelled run.
    pgFinish = MakePage("pgFinish", "Finish", SFinishUpdated, watermark);
    setPage(pgFinishId, pgFinish);
    // nextId is not overridden, so the wizard goes through the pages by rising id: the order in
    // TPageId is the order on screen.
    setStartId(pgWellcomeId);

    ShowError = [this](const QString& text) {
        QMessageBox box(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };

    TWebUpdateEvents& ev = wuUpdate->Events;
    // The text is copied into a QString before posting, because the string passed in may be gone
    // when the GUI thread gets to it.
    ev.OnProgress = [this](const std::string& action) {
        Post([this, text = QString::fromStdString(action)] { lblProgress->setText(text); });
    };
    ev.OnFileProgress = [this](const std::string& fileName, uint64_t size, uint64_t pos) {
        Post([this, name = QString::fromStdString(fileName), size, pos] {
            lblProgress->setText("Loading " + name + "...");
            // The bar counts in ints: large files are shown in KiB.
            const int shift = size > uint64_t(INT_MAX) ? 10 : 0;
            // Size and position must be shifted alike. A file of 3 GiB (3221225472 bytes) exceeds
            // INT_MAX and gets the maximum 3145728; one of 5000 bytes keeps 5000.
            pbProgress->setMaximum(static_cast<int>(size >> shift));
            pbProgress->setValue(static_cast<int>(pos >> shift));
        });
    };
    ev.OnFileDownloaded = [this](const std::string& fileName) {
        Post([this, name = QString::fromStdString(ExtractFileName(fileName))] {
            memReport->appendPlainText(name + " loaded.");
        });
    };
    // Not posted: the component needs the folder when the call returns, so the lookup runs on its
    // thread. FRunProduct can be read there because it is set before the run starts and changes
    // only after the run is done.
    ev.OnPathPrefixConversion = [this](std::string& path) {
        ConvertPathPrefix(path, [this](const std::string& name) { return GetProductPath(FRunProduct, name); });
    };
    ev.OnStatus = [this](const std::string& status, int errCode, int) {
        // Success and cancelling are left to ProductDone, which follows every run.
        if (errCode != urFailed)
            return;
        Post([this, text = QString::fromStdString(status)] {
            // Set before the message box opens: the box runs an event loop of its own, in which
            // the ProductDone queued behind this call can already arrive.
            FFailed = true;
            ShowError(QString(SErrorFormat).arg(text));
            done(QDialog::Rejected);
        });
    };
    // Asked on the component's thread during a transfer, hence the atomic flag and no Post.
    ev.OnProgressCancel = [this] { return FCancel.load(); };
    ev.OnThreadUpdateDone = [this] { Post([this] { ProductDone(); }); };

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        resize(sizeHint().expandedTo(QSize(560, 400)));
        move(screen->geometry().center() - rect().center());
    }
    setFixedSize(size());
}

TMainForm::~TMainForm()
{
    // The component's thread ends before the widgets its events reach.
    FCancel = true;
    // The component's destructor raises its stop flag and joins the thread, so this can wait until
    // the run notices. Calls still queued for the form are dropped by Qt together with the object.
    wuUpdate.reset();
}

template <typename F> void TMainForm::Post(F f)
{
    // Queued even when called from the GUI thread, and never waited for. A blocking call here
    // would deadlock with the destructor, which waits for the component's thread.
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

// Opens a registry object of its own for each call, as it is called from the component's thread.
// The name is a value under the product's "Pathes" key; a missing key and a missing value both
// give an empty string.
std::string TMainForm::GetProductPath(const std::string& product, const std::string& name)
{
    TRegistry reg(HKEY_LOCAL_MACHINE, raMachineOnly);
    if (!reg.OpenKeyReadOnly(std::string("\\") + ProductsKey + "\\" + product + "\\Pathes"))
        return {};
    return reg.ValueExists(name) ? reg.ReadString(name) : std::string();
}

void TMainForm::initializePage(int id)
{
    QWizard::initializePage(id);
    // The page is initialised again after Back and Next. The test for an empty list avoids double
    // entries and keeps the ticks the user has changed.
    if (id == pgProductListId && chbProducts->count() == 0) {
        for (const std::string& product : InstalledProducts()) {
            auto* item = new QListWidgetItem(QString::fromStdString(product), chbProducts);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
    } else if (id == pgProgressId) {
        FCancel = false;
        button(QWizard::CancelButton)->setEnabled(true);
        // With nothing ticked the wizard closes. The call is queued because the wizard is still in
        // the middle of switching to this page.
        if (FProductQueue.isEmpty())
            QMetaObject::invokeMethod(
                this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
        else
            StartProductUpdate();
    } else if (id == pgFinishId) {
        // Only Finish remains.
        button(QWizard::CancelButton)->setEnabled(false);
    }
}

bool TMainForm::validateCurrentPage()
{
    if (currentId() == pgProductListId) {
        // Runs before the progress page is initialised, which reads the queue. Clearing first
        // keeps a repeated pass from adding the products twice.
        FProductQueue.clear();
        for (int i = 0; i < chbProducts->count(); ++i)
            if (chbProducts->item(i)->checkState() == Qt::Checked)
                FProductQueue << chbProducts->item(i)->text();
    }
    return QWizard::validateCurrentPage();
}

void TMainForm::reject()
{
    // While a product is updated, Cancel (and the window's close button)
    // asks the component to stop; the wizard ends when it has.
    if (FRunning) {
        // FRunning stays true until ProductDone, so further attempts to close end up here as well.
        FCancel = true;
        lblProgress->setText("Cancelling...");
        return;
    }
    QWizard::reject();
}

// Needs a queue that is not empty and a component that is not running, since the run reads these
// fields from its own thread.
void TMainForm::StartProductUpdate()
{
    const TUpdateSettings settings = ReadUpdateSettings();
    FRunProduct = FProductQueue.first().toStdString();
    const std::string p = EscapeUrlPart(FRunProduct);
    // The product "My App" gives "liveupdate/My%20App/My%20App.INF" after the server. The run
    // compares the last part with the product named in the control file, so both sides must use
    // EscapeUrlPart.
    wuUpdate->URL = settings.Server + "liveupdate/" + p + "/" + p + ".INF";
    wuUpdate->LastUrlKey = std::string(ProductsKey) + "\\" + FRunProduct;
    wuUpdate->PublicKeyHex = settings.PublicKey;
    wuUpdate->CaFile = settings.CaFile;
    FRunning = true;
    wuUpdate->DoThreadedUpdate();
}

void TMainForm::ProductDone()
{
    // Cleared first, so that reject() can close the wizard again whichever way this method ends.
    FRunning = false;
    if (FFailed)
        return; // the error ended the wizard
    // The finished product is still at the front. With A and B queued, the first call removes A
    // and starts B; the second empties the queue and goes to the finish page.
    if (!FProductQueue.isEmpty())
        FProductQueue.removeFirst();
    if (FCancel) {
        // The products after the cancelled one stay as they are, and so
        // does the cancelled one: the component installed nothing.
        FProductQueue.clear();
        pgFinish->setSubTitle(SFinishNotUpdated);
        next();
        return;
    }
    if (!FProductQueue.isEmpty())
        StartProductUpdate();
    else
        next();
}

} // namespace LiveUpdate
