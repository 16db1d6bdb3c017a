#pragma once
// The stored strategies: the list frame that creates, edits, duplicates,
// renames, deletes, exports and imports them, the "Strategies" dialog that
// hosts it, and the strategy exchange file (*.sef): one component stream
// per strategy, back to back, with no header or trailer; the root of record
// i is a TStrategy named "StoredStrat" followed by i.
#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>

class QAction;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TApplicationStreams;
class TOrvelChart;
class TStrategy;
class TStream;

// Reads the stored strategy of that name into strategy; false, leaving it
// unchanged, when there is none.
bool LoadFromStorage(TApplicationStreams& store, const std::string& name, TStrategy& strategy);

// Writes the stored strategies of those names to file, in that order.
void ExportStrategies(TApplicationStreams& store, const QStringList& names, TStream& file);

// Reads every record of file from its position to its end and stores them;
// answers the names stored, in file order. Only a strategy with rule
// classes is accepted, with a storable name; a name already stored gets
// "_Imported" (then a counter) until it is free, so nothing is overwritten.
// A damaged or foreign file raises "Incorrect file format or the file is
// damaged" before anything is stored.
QStringList ImportStrategies(TApplicationStreams& store, TStream& file);

class TStrategyListForm : public QWidget {
    Q_OBJECT
public:
    // store: the main data module's strategy store when null.
    explicit TStrategyListForm(QWidget* parent = nullptr, TApplicationStreams* store = nullptr);
    ~TStrategyListForm() override;

    QTreeWidget* trvStrategy = nullptr;
    QAction *actNew = nullptr, *actDelete = nullptr, *actIndicatorProperties = nullptr, *actExport = nullptr,
            *actImport = nullptr, *actDuplicate = nullptr, *actRename = nullptr;

    void New();
    void Properties();
    void Delete();
    void Duplicate();
    void Rename();
    // The file commands without their file dialogs; a failure is shown in a
    // message over the list and the list stays as it was.
    void ExportTo(const QString& path);
    void ImportFrom(const QString& path);

private:
    QTreeWidgetItem* AddRow(const QString& name, uint8_t flag);
    void SetFlag(QTreeWidgetItem* row, uint8_t flag);
    // Asks for a name not yet stored; empty when cancelled.
    QString AskName(const QString& caption, const QString& proposed);
    std::unique_ptr<TStrategy> NewStrategy();
    void UpdateActions();

    TApplicationStreams* FStore;
    std::unique_ptr<TOrvelChart> FChart;
};

class TStrategiesForm : public QDialog {
    Q_OBJECT
public:
    explicit TStrategiesForm(QWidget* parent = nullptr, TApplicationStreams* store = nullptr);
    TStrategyListForm* StrategyListForm1 = nullptr;
};
