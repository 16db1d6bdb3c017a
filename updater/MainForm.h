#pragma once
// The live-update wizard: welcome, the installed products to tick, the
// update of each ticked product in turn through the web-update component,
// and the finish page. The products and their folders are read from the
// machine settings only; the update server's address, the public key that
// every signature must verify against and the certificates to trust are
// machine settings too (UpdateSettings.h).
#include "updater/WebUpdate.h"

#include <QStringList>
#include <QWizard>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;

namespace LiveUpdate {

inline constexpr const char* ApplicationTitle = "Pyralis Live Update";
inline constexpr const char* SFinishUpdated = "Your product has been successfully updated.";
inline constexpr const char* SFinishNotUpdated = "The update was cancelled: your product was not updated.";

// Replaces every "[N]" of path (ignoring case), N being the name between the
// first "[" and the first "]", by productPath(N); a path without "[" or a
// failing lookup leaves it as it is.
void ConvertPathPrefix(std::string& path, const std::function<std::string(const std::string&)>& productPath);

class TMainForm : public QWizard {
    Q_OBJECT
public:
    enum TPageId { pgWellcomeId, pgProductListId, pgProgressId, pgFinishId };

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The folder that "[name]" stands for in the product's paths; empty when
    // the product has no such value.
    static std::string GetProductPath(const std::string& product, const std::string& name);

    const QStringList& ProductQueue() const { return FProductQueue; }
    // Shows an error of the update; a message box unless a test replaces it.
    std::function<void(const QString& text)> ShowError;
    // How long the server may take; set before the updates start.
    TTransferLimits& TransferLimits() { return wuUpdate->Limits; }

    void reject() override;

protected:
    void initializePage(int id) override;
    bool validateCurrentPage() override;

private:
    void StartProductUpdate();
    void ProductDone();
    // Runs f on the GUI thread, after the events already queued.
    template <typename F> void Post(F f);

    QListWidget* chbProducts;
    QLabel* lblProgress;
    QProgressBar* pbProgress;
    QPlainTextEdit* memReport;
    QWizardPage* pgFinish;

    QStringList FProductQueue;
    std::atomic<bool> FCancel{false};
    bool FRunning = false;
    bool FFailed = false;
    std::string FRunProduct; // the product of the component's current run
    std::unique_ptr<TWebUpdate> wuUpdate;
};

} // namespace LiveUpdate
