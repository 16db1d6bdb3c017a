#include "app/ProgramHooks.h"

#include "app/MainForm.h"
#include "app/TerminationWatch.h"
#include "base/controls/QvColorCombo.h"
#include "base/controls/QvPrintDialogs.h"
#include "base/controls/QvPrinter.h"
#include "base/controls/QvTextRecorder.h"
#include "chart/ChartAxis.h"
#include "chart/ChartDataSource.h"
#include "chart/ChartRoutines.h"
#include "chart/ChartTool.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "core/ApplicationData.h"
#include "core/MainDataModule.h"
#include "indicators/studies/ChartIndicator.h"
#include "marketui/MarketBookForm.h"
#include "marketui/NewsScrollLabel.h"
#include "marketui/QuoteTicker.h"
#include "marketui/SchemeGrid.h"
#include "marketui/SymbolPoolChartForm.h"
#include "marketui/TickerScrollForm.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QBuffer>
#include <QClipboard>
#include <QPainter>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTreeView>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int GSignalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(GSignalPipe[1], &c, 1);
    TTerminationWatch::Request();
    errno = saved;
}

} // namespace

void CloseOnTerminationSignals(TMainForm& mainWindow)
{
    if (GSignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, GSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(GSignalPipe[0], QSocketNotifier::Read, &mainWindow);
    QPointer<TMainForm> window(&mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, &mainWindow, [window] {
        char buffer[16];
        [[maybe_unused]] const ssize_t n = ::read(GSignalPipe[0], buffer, sizeof buffer);
        if (window)
            window->CloseOnRequest();
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

namespace {

// A menu text as the menu shows it: "&&" is a shown "&", a lone "&" marks
// the shortcut letter.
QString ShownText(QString text)
{
    text.replace("&&", QChar(1));
    text.remove('&');
    return text.replace(QChar(1), '&');
}

// Whether the texts of a grid's column follow its sort order: numbers as
// numbers, other texts ignoring case; empty cells anywhere. Of a long grid
// its first rows only: the report is made on the GUI thread.
bool InSortOrder(const QAbstractItemModel& model, int column, Qt::SortOrder order)
{
    const auto number = [](const QString& t, double& v) {
        bool ok = false;
        v = QString(t).remove(',').toDouble(&ok);
        return ok;
    };
    QString previous;
    for (int r = 0; r < std::min(model.rowCount(), 1000); ++r) {
        const QString t = model.index(r, column).data().toString();
        if (t.isEmpty())
            continue;
        if (!previous.isEmpty()) {
            double a = 0, b = 0;
            int c = 0;
            if (number(previous, a) && number(t, b))
                c = a < b ? -1 : (a > b ? 1 : 0);
            else
                c = previous.compare(t, Qt::CaseInsensitive);
            if (order == Qt::AscendingOrder ? c > 0 : c < 0)
                return false;
        }
        previous = t;
    }
    return true;
}

// What the program shows now, one item a line (see ScreenshotWhenShown).
QString DescribeProgram(QMainWindow& mainWindow)
{
    const QRect g = mainWindow.frameGeometry();
    QString text = "title " + mainWindow.windowTitle() + "\n" +
                   QString("geometry %1 %2 %3 %4\n").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    // Where the user clicks, in screen coordinates: each menu title once,
    // each command button of the visible bars once (with its state), the
    // active-symbol box.
    const auto place = [](const QWidget* w, const QRect& local) {
        const QRect r(w->mapToGlobal(local.topLeft()), local.size());
        return QString(" %1 %2 %3 %4\n").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QMenuBar* menus = mainWindow.menuBar();
    for (QAction* a : menus->actions())
        text += "menutitle " + a->text() + place(menus, menus->actionGeometry(a));
    for (QToolBar* bar : mainWindow.findChildren<QToolBar*>())
        if (bar->isVisible())
            for (QToolButton* b : bar->findChildren<QToolButton*>())
                if (b->isVisible() && b->defaultAction() && !b->defaultAction()->objectName().isEmpty())
                    text += "tool " + b->defaultAction()->objectName() + (b->isEnabled() ? " on" : " off") +
                            place(b, b->rect());
    // The named controls of a bar's wide content (the trade and mail bars),
    // whole when none of it is scrolled or clipped away.
    for (QToolBar* bar : mainWindow.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->isVisible())
            for (QScrollArea* strip : bar->findChildren<QScrollArea*>())
                for (QWidget* c : strip->widget()->findChildren<QWidget*>())
                    if (!c->objectName().isEmpty() && c->isVisible() &&
                        (qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) ||
                         qobject_cast<QLineEdit*>(c) || c->inherits("TQvCustomEdit")))
                        text += QString("barcontrol %1 %2 %3")
                                    .arg(bar->objectName(), c->objectName(),
                                         c->visibleRegion().boundingRect() == c->rect() ? "whole" : "cut") +
                                place(c, c->rect());
    if (auto* box = mainWindow.findChild<QComboBox*>("cbxActiveSymbol"); box && box->isVisible()) {
        text += QString("box cbxActiveSymbol ") + (box->isEnabled() ? "on" : "off") + place(box, box->rect());
        text += "boxtext " + box->currentText() + (box->hasFocus() ? " focused" : "") + "\n";
    }
    // The workspace tabs, by caption, and the one shown.
    for (QTabBar* tabs : mainWindow.findChildren<QTabBar*>())
        if (tabs->inherits("TWorkspaceTabBar")) {
            for (int i = 0; i < tabs->count(); ++i)
                text += "workspacetab " + tabs->tabText(i).remove('&') + "\n";
            if (tabs->currentIndex() >= 0)
                text += "workspaceshown " + tabs->tabText(tabs->currentIndex()).remove('&') + "\n";
        }
    // Whether the start has opened what it opens (the command line's
    // workspaces, then those of the start-up action).
    if (auto* main = qobject_cast<TMainForm*>(&mainWindow); main && main->DeferredStartDone())
        text += "startdone\n";
    if (QStatusBar* bar = mainWindow.findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
        for (QLabel* l : bar->findChildren<QLabel*>())
            if (!l->objectName().isEmpty() && !l->text().isEmpty())
                text += "status " + l->objectName() + " " + l->text() + "\n";
    // An open pop-up menu with its enabled entries, so a walk can pick one by name.
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        text += "popup " + menu->objectName() + "\n";
        for (QAction* a : menu->actions())
            if (a->isVisible() && a->isEnabled() && !a->isSeparator())
                text += "popupitem " + ShownText(a->text()) + place(menu, menu->actionGeometry(a));
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QDialog*>(w) || !w->isVisible())
            continue;
        // Where its named buttons and edits and the rows of its named lists
        // are, so the test can click them as a user does.
        text += "dialog " + w->windowTitle() + "\n";
        const QPoint centre = w->frameGeometry().center();
        text += QString("dialogat %1 %2\n").arg(centre.x()).arg(centre.y());
        // The dialog has the keyboard: a key typed now goes to it.
        if (w->isActiveWindow())
            text += "dialogfocus " + w->windowTitle() + "\n";
        for (QWidget* c : w->findChildren<QWidget*>())
            if (!c->objectName().isEmpty() && c->isVisible() &&
                (qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c) ||
                 c->inherits("TQvCustomEdit"))) {
                text += "control " + c->objectName() + place(c, c->rect());
                // A check box or option button that is on.
                if (auto* b = qobject_cast<QAbstractButton*>(c); b && b->isCheckable() && b->isChecked())
                    text += "checked " + c->objectName() + "\n";
                // What an edit box holds (a number box's edit is inside it).
                auto* edit = qobject_cast<QLineEdit*>(c);
                if (!edit && c->inherits("TQvCustomEdit"))
                    edit = c->findChild<QLineEdit*>();
                if (edit)
                    text += "edittext " + c->objectName() + " " + edit->text() + "\n";
            }
        // What its named labels say (a message box's text, a status line).
        for (QLabel* l : w->findChildren<QLabel*>())
            if (!l->objectName().isEmpty() && l->isVisible() && !l->text().isEmpty())
                text += "dialoglabel " + l->objectName() + " " + QString(l->text()).replace('\n', '|') + "\n";
        // The cells of an open colour palette, by their colour's name.
        for (TQvCustomColorPicker* picker : w->findChildren<TQvCustomColorPicker*>())
            if (picker->isVisible())
                for (TQvColorButton* cell : picker->Cells())
                    text += "palettecell " + cell->toolTip() + place(cell, cell->rect());
        for (QTabBar* tabs : w->findChildren<QTabBar*>())
            if (tabs->isVisible()) {
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->isTabVisible(i))
                        text += "tab " + tabs->tabText(i).remove('&') + place(tabs, tabs->tabRect(i));
                // The page it shows.
                if (tabs->currentIndex() >= 0)
                    text += "currenttab " + tabs->tabText(tabs->currentIndex()).remove('&') + "\n";
            }
        for (QListWidget* list : w->findChildren<QListWidget*>()) {
            if (list->objectName().isEmpty() || !list->isVisible())
                continue;
            for (int i = 0; i < list->count() && i < 30; ++i)
                if (const QRect r = list->visualItemRect(list->item(i)); r.isValid())
                    text += "item " + list->objectName() + " " + list->item(i)->text() + place(list->viewport(), r);
        }
        for (QTreeWidget* tree : w->findChildren<QTreeWidget*>()) {
            if (tree->objectName().isEmpty() || !tree->isVisible())
                continue;
            int listed = 0;
            for (QTreeWidgetItemIterator it(tree); *it && listed < 30; ++it) {
                const QRect r = tree->visualItemRect(*it);
                if (r.isValid() && tree->viewport()->rect().intersects(r)) {
                    text += "item " + tree->objectName() + " " + (*it)->text(0) + place(tree->viewport(), r);
                    ++listed;
                }
            }
        }
    }
    // The page a preview shows, as the texts drawn on it with where they
    // stand (printer pixels), and the text the program put on the clipboard.
    for (TQvPrintPreview* preview : mainWindow.findChildren<TQvPrintPreview*>())
        if (preview->isVisible() && preview->OnPaintPage && preview->Printer() && preview->Printer()->HasPrinter()) {
            const TQvPageSettings settings = preview->Printer()->GetPageSettings();
            text += QString("previewpage %1").arg(preview->PageNumber()) + place(preview, preview->PageRect());
            TQvTextRecorder page(settings.PageSize, settings.PixelsPerInch.y());
            QPainter painter(&page);
            bool cancel = false;
            preview->OnPaintPage(preview->PageNumber(), painter, settings, cancel);
            for (const TQvTextRecorder::TText& t : page.Texts()) {
                text += QString("pagetext %1 %2 %3\n").arg(qRound(t.At.x())).arg(qRound(t.At.y())).arg(t.Text);
                // A text the white paper would swallow (white, or as light
                // as bright green or yellow).
                const TColor color = MakeColor(uint32_t(t.Color.red()) | uint32_t(t.Color.green()) << 8 |
                                               uint32_t(t.Color.blue()) << 16);
                if (!t.Text.trimmed().isEmpty() && TextColorOn(color, clWhite) != color)
                    text += QString("pagewhitetext %1\n").arg(t.Text);
            }
        }
    if (QClipboard* clipboard = QApplication::clipboard(); clipboard->ownsClipboard())
        text += "clipboard " + clipboard->text().section("\r\n", 0, 0) + "\n";
    if (QMdiArea* area = mainWindow.findChild<QMdiArea*>())
        if (QMdiSubWindow* active = area->activeSubWindow(); active && active->widget())
            text +=
                QString("activewindow %1 %2\n").arg(active->widget()->metaObject()->className(), active->windowTitle());
    if (QMdiArea* area = mainWindow.findChild<QMdiArea*>())
        for (QMdiSubWindow* sub : area->subWindowList()) {
            QWidget* form = sub->widget();
            text += QString("window %1 %2\n").arg(form ? form->metaObject()->className() : "-", sub->windowTitle());
            // The selection window linking last saw in a quote sheet.
            if (form && form->property(TMainForm::LinkSeenProperty).isValid())
                text += "linkseen " + form->property(TMainForm::LinkSeenProperty).toString() + "\n";
            // Where it is on the screen, to click into it.
            if (sub->isVisible())
                text += "windowat" + place(sub, sub->rect());
            // Long work a window shows (a strategy sweep), by its frame's name.
            for (QProgressBar* bar : sub->findChildren<QProgressBar*>())
                if (bar->isVisible() && bar->parentWidget() && !bar->parentWidget()->objectName().isEmpty())
                    text += QString("progress %1 %2\n").arg(bar->parentWidget()->objectName()).arg(bar->value());
            for (TOrvelChart* chart : sub->findChildren<TOrvelChart*>()) {
                TMainChart* series = chart->MainChart();
                if (!series)
                    continue;
                const TSymbolDataList& bars = series->Data();
                const int n = bars.Count();
                const QString symbol = QString::fromStdString(series->Symbol());
                text += QString("chart %1 bars %2").arg(symbol).arg(n);
                if (n > 0)
                    text += QString(" last %1 volume %2").arg(bars.Close[n - 1]).arg(bars.GetVolume(n - 1));
                // What the chart shows: its periodicity and interval, its
                // slots and the visible ones, and why no data comes.
                text += QString(" periodicity %1 %2 slots %3 view %4 %5")
                            .arg(int(chart->Periodicity()))
                            .arg(chart->Interval())
                            .arg(chart->DateAxis()->GetDateCount())
                            .arg(chart->FirstIndex())
                            .arg(chart->LastIndex());
                const std::string state = series->DataSource()->GetStateText();
                if (!state.empty())
                    text += " state " + QString::fromStdString(state);
                text += "\n";
                for (const char* name : {"btnPeriodicity", "btnActiveChart"})
                    if (auto* button = sub->findChild<QToolButton*>(name)) {
                        const QRect r(button->mapToGlobal(QPoint(0, 0)), button->size());
                        text += QString("button %1 %2 %3 %4 %5 %6\n")
                                    .arg(symbol, name)
                                    .arg(r.x())
                                    .arg(r.y())
                                    .arg(r.width())
                                    .arg(r.height());
                        if (button->isChecked())
                            text += QString("linked %1\n").arg(symbol);
                    }
                text += QString("chartcolor %1 %2\n").arg(symbol).arg(uint32_t(chart->Color()), 6, 16, QChar('0'));
                // The pieces of the series' caption on the screen, each with
                // its colour and whether the pane's ground would swallow it.
                for (const TMainChart::TCaptionPiece& piece : series->CaptionPieces(pmScreen))
                    if (piece.Color != clNone)
                        text += QString("captionpiece %1 %2 %3 %4\n")
                                    .arg(symbol)
                                    .arg(uint32_t(piece.Color), 6, 16, QChar('0'))
                                    .arg(TextColorOn(piece.Color, chart->Color()) == piece.Color ? "shows" : "fades")
                                    .arg(piece.Text.trimmed());
                if (series->SemiLogScale())
                    text += "semilog " + symbol + "\n";
                // The labels the price pane's right axis drew, with the
                // screen rows they stand on.
                if (TChartWindow* pane = series->Window())
                    for (const auto& [row, label] : pane->RightAxis()->Labels())
                        text += QString("axislabel %1 %2 %3\n")
                                    .arg(symbol, label)
                                    .arg(chart->mapToGlobal(QPoint(0, row)).y());
                // Those of the right axis zone of every pane, top first.
                for (int p = 0; p < chart->GetWindowCount(); ++p)
                    if (TChartAxis* axis = chart->GetWindow(p)->RightZoneAxis())
                        for (const auto& [row, label] : axis->Labels())
                            text += QString("paneaxislabel %1 %2 %3 %4\n")
                                        .arg(symbol)
                                        .arg(p)
                                        .arg(label)
                                        .arg(chart->mapToGlobal(QPoint(0, row)).y());
                // Whether its window is maximised, its panes and their
                // heights, top first.
                text += QString("panes %1 %2 %3")
                            .arg(symbol, sub->isMaximized() ? "maximized" : "normal")
                            .arg(chart->GetWindowCount());
                for (int i = 0; i < chart->GetWindowCount(); ++i)
                    text += QString(" %1").arg(chart->GetWindow(i)->Height());
                text += "\n";
                // The studies on the chart: class and name.
                for (TChartIndicator* study : chart->findChildren<TChartIndicator*>())
                    text += QString("study %1 %2 %3\n").arg(symbol, study->metaObject()->className(), study->GetName());
                // The placed drawing tools: class and the screen points of
                // their first two nodes (the ones a user places).
                for (TCustomChartTool* tool : chart->findChildren<TCustomChartTool*>())
                    if (TCustomChartGraphics* source = tool->Source(); source && tool->NodeCount() > 0) {
                        QPoint ends[2];
                        for (int i : {0, 1})
                            tool->GetNodePoint(chart->DateAxis(), source->GetScaleAxis(),
                                               std::min(i, tool->NodeCount() - 1), ends[i].rx(), ends[i].ry());
                        const QPoint a = chart->mapToGlobal(ends[0]), b = chart->mapToGlobal(ends[1]);
                        text += QString("drawtool %1 %2 %3 %4 %5 %6\n")
                                    .arg(symbol, tool->metaObject()->className())
                                    .arg(a.x())
                                    .arg(a.y())
                                    .arg(b.x())
                                    .arg(b.y());
                    }
                // The strategies on the chart and the settings their back-test
                // runs with, read as they are streamed.
                for (QObject* strategy : chart->children())
                    if (std::strcmp(strategy->metaObject()->className(), "TStrategy") == 0)
                        text += QString("strategy %1 critical %2 initial %3 name %4\n")
                                    .arg(symbol)
                                    .arg(strategy->property("MervanCycleCriticalIndex").toDouble())
                                    .arg(strategy->property("InitialAmount").toDouble())
                                    .arg(strategy->property("StrategyName").toString());
                // The hint it shows (the crosshair's read-out), its lines joined by "|".
                if (chart->HintShowing()) {
                    text +=
                        QString("hint %1 %2\n").arg(symbol, chart->HintText().split(QStringLiteral("\r\n")).join('|'));
                    const QRect r = chart->HintRect();
                    text += QString("hintat %1 %2 %3 %4 %5\n")
                                .arg(symbol)
                                .arg(r.x())
                                .arg(r.y())
                                .arg(r.width())
                                .arg(r.height());
                }
            }
            // Scrolling token labels: their tokens and where the first one is.
            for (TXvScrollLabel* label : sub->findChildren<TXvScrollLabel*>())
                text += QString("ticker %1 tokens %2 left %3\n")
                            .arg(label->objectName())
                            .arg(label->TokenCount())
                            .arg(label->TokenCount() > 0 ? label->Token(0)->Left : 0);
            // The named panes of a window's status bar (a portfolio's cash).
            for (QStatusBar* bar : sub->findChildren<QStatusBar*>())
                for (QLabel* l : bar->findChildren<QLabel*>())
                    if (!l->objectName().isEmpty())
                        text += "pane " + l->objectName() + " " + l->text() + "\n";
            // A depth window's symbol and the price range of its trades pane.
            if (auto* book = qobject_cast<TMarketBookForm*>(form)) {
                double low = 0, high = 0;
                const QStandardItemModel& trades = book->Trades();
                for (int r = 0; r < trades.rowCount(); ++r) {
                    const QStandardItem* item = trades.item(r, TMarketBookForm::tsClose);
                    const double v = item ? item->text().toDouble() : 0;
                    low = r == 0 ? v : std::min(low, v);
                    high = r == 0 ? v : std::max(high, v);
                }
                text += QString("depthtrades %1 rows %2 low %3 high %4\n")
                            .arg(book->Data().Ident)
                            .arg(trades.rowCount())
                            .arg(low)
                            .arg(high);
                // What shows in the book's place while it has none.
                if (book->pnlLoading()->isVisible())
                    text += QString("depthnote %1 %2\n").arg(book->Data().Ident, book->pnlLoading()->text());
            }
            // A symbol pool's bars by their labels, where they are drawn.
            if (auto* pool = qobject_cast<TSymbolPoolChartForm*>(form))
                if (auto* chart = pool->findChild<QAbstractScrollArea*>("Chart"))
                    for (int i = 0; i < pool->BarCount(); ++i)
                        if (const QRect r = pool->BarRect(i); !r.isEmpty())
                            text += "poolbar " + pool->BarLabel(i) + place(chart->viewport(), r);
            // The length of the text of named text panes.
            for (QTextEdit* edit : sub->findChildren<QTextEdit*>())
                if (!edit->objectName().isEmpty())
                    text += QString("text %1 %2\n").arg(edit->objectName()).arg(edit->toPlainText().size());
            // Grids by name: their rows, the cells that hold a text, and a
            // checksum of the texts, which moves as data arrives. Of a long
            // grid (trades under a flood of ticks) only its first and last
            // rows are read: the report is made on the GUI thread.
            for (QTreeView* grid : sub->findChildren<QTreeView*>()) {
                const QAbstractItemModel* m = grid->model();
                if (!m || grid->objectName().isEmpty())
                    continue;
                // The sum folds each cell's hash in turn: no copy of the
                // texts of long grids (headlines) is made four times a second.
                int filled = 0;
                size_t sum = 0;
                const int rows = m->rowCount(), ends = 1000;
                for (int r = 0; r < rows; r = r == ends - 1 && rows > 2 * ends ? rows - ends : r + 1)
                    for (int c = 0; c < m->columnCount(); ++c) {
                        const QString t = m->index(r, c).data().toString();
                        filled += t.isEmpty() ? 0 : 1;
                        sum = sum * 1000003u ^ qHash(t);
                    }
                text += QString("grid %1 rows %2 filled %3 sum %4\n")
                            .arg(grid->objectName())
                            .arg(m->rowCount())
                            .arg(filled)
                            .arg(quint16(sum ^ (sum >> 16) ^ (sum >> 32) ^ (sum >> 48)));
                // A tree's rows under its top rows (a leaders window's
                // symbols under their categories) and their cells with a text.
                int subRows = 0, subFilled = 0;
                for (int r = 0; r < std::min(rows, ends); ++r) {
                    const QModelIndex top = m->index(r, 0);
                    for (int s = 0; s < m->rowCount(top); ++s, ++subRows)
                        for (int c = 0; c < m->columnCount(top); ++c)
                            subFilled += m->index(s, c, top).data().toString().isEmpty() ? 0 : 1;
                }
                if (subRows > 0)
                    text += QString("subrows %1 %2 filled %3\n").arg(grid->objectName()).arg(subRows).arg(subFilled);
                // The column it is sorted by, and whether its rows follow it.
                if (const QHeaderView* header = grid->header(); grid->isSortingEnabled() &&
                                                                header->sortIndicatorSection() >= 0 &&
                                                                header->sortIndicatorSection() < m->columnCount()) {
                    const int column = header->sortIndicatorSection();
                    const Qt::SortOrder order = header->sortIndicatorOrder();
                    text += QString("sorted %1 %2 %3 %4\n")
                                .arg(grid->objectName(), m->headerData(column, Qt::Horizontal).toString().remove(' '),
                                     order == Qt::AscendingOrder ? "up" : "down",
                                     InSortOrder(*m, column, order) ? "inorder" : "unordered");
                }
                // Where the grid's first row is on the screen, to click it.
                if (m->rowCount() > 0) {
                    const QRect cell = grid->visualRect(m->index(0, 0));
                    const QPoint at = grid->viewport()->mapToGlobal(cell.center());
                    text += QString("cell %1 %2 %3\n").arg(grid->objectName()).arg(at.x()).arg(at.y());
                    // The texts of its first row.
                    QStringList first;
                    for (int c = 0; c < m->columnCount(); ++c)
                        first << m->index(0, c).data().toString();
                    text += QString("firstrow %1 %2\n").arg(grid->objectName(), first.join('|'));
                    // As the grid shows them (formats, names, state words).
                    QStringList shown;
                    for (int c = 0; c < m->columnCount(); ++c)
                        shown << ShownCellText(*grid, m->index(0, c));
                    text += QString("firstshown %1 %2\n").arg(grid->objectName(), shown.join('|'));
                    // And of its current row, where it has one.
                    if (const QModelIndex current = grid->currentIndex(); current.isValid()) {
                        QStringList texts;
                        for (int c = 0; c < m->columnCount(current.parent()); ++c)
                            texts << current.siblingAtColumn(c).data().toString();
                        text += QString("currentrow %1 %2\n").arg(grid->objectName(), texts.join('|'));
                    }
                }
            }
            // The named tab bars of the window and where their tabs are.
            for (QTabBar* tabs : sub->findChildren<QTabBar*>())
                if (tabs->isVisible() && !tabs->objectName().isEmpty())
                    for (int i = 0; i < tabs->count(); ++i)
                        text += "windowtab " + tabs->tabText(i).remove('&') + place(tabs, tabs->tabRect(i));
        }
    // Tool windows on top of the main window (the alert pop-up) with their
    // named labels.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Tool && !w->objectName().isEmpty()) {
            text += "tool " + w->objectName() + " " + w->windowTitle() + "\n";
            for (QLabel* l : w->findChildren<QLabel*>())
                if (!l->objectName().isEmpty())
                    text += "label " + l->objectName() + " " + l->text() + "\n";
        }
    // Hint windows (a symbol pool's bar hint), their lines joined by "|".
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* hint = qobject_cast<QLabel*>(w);
            hint && hint->isVisible() && hint->windowType() == Qt::ToolTip && !hint->objectName().isEmpty())
            text += "hint " + hint->objectName() + " " + QString(hint->text()).replace('\n', '|') + "\n";
    // Dock windows on the desktop (the desktop ticker bar): where they are,
    // and what their tickers show and how far they have scrolled.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->testAttribute(Qt::WA_X11NetWmWindowTypeDock))
            continue;
        const QRect d = w->geometry();
        text +=
            QString("dock %1 %2 %3 %4 %5\n").arg(w->objectName()).arg(d.x()).arg(d.y()).arg(d.width()).arg(d.height());
        for (TQuoteTicker* t : w->findChildren<TQuoteTicker*>()) {
            int priced = 0;
            for (int i = 0; i < t->GetItemCount(); ++i)
                if (auto* item = dynamic_cast<TTextItem*>(t->GetItem(i)); item && item->Last() > 0)
                    ++priced;
            text += QString("quotes %1 items %2 priced %3 offset %4\n")
                        .arg(t->objectName())
                        .arg(t->GetItemCount())
                        .arg(priced)
                        .arg(t->Offset());
        }
        // The symbols of its own that the quote ticker keeps.
        for (TTickerScrollFrame* f : w->findChildren<TTickerScrollFrame*>()) {
            QStringList idents;
            for (int i = 0; i < f->Symbols().Count(); ++i)
                idents << QString::fromStdString(f->Symbols().GetItem(i).Ident);
            text += "quotesymbols " + idents.join('|') + "\n";
        }
        for (TXvScrollLabel* label : w->findChildren<TXvScrollLabel*>()) {
            text += QString("ticker %1 tokens %2 left %3\n")
                        .arg(label->objectName())
                        .arg(label->TokenCount())
                        .arg(label->TokenCount() > 0 ? label->Token(0)->Left : 0);
            // Where the ticker is, so a headline can be clicked.
            text += "tickerat " + label->objectName() + place(label, label->rect());
        }
    }
    // The newest journal lines.
    if (MainDataModule)
        if (TJournalMessages* journal = MainDataModule->ApplicationData().Journal())
            for (int i = 0; i < std::min(journal->Count(), 8); ++i)
                text += "journal " + journal->GetItem(i)->Text + "\n";
    return text;
}

// Replaces file with bytes as every save does, so a reader never sees half a file.
bool ReplaceFile(const QString& file, const QByteArray& bytes)
{
    try {
        SaveFileAtomically(file.toStdString(), bytes.constData(), size_t(bytes.size()));
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

// Light compression: under live prices the picture is taken twice a second
// on the GUI thread, and the strongest compression costs it more than the
// program's own work.
constexpr int FastPng = 90;

namespace {

// The display server tells of a change of a window property (PropertyNotify):
// the end-to-end test changes one of the root window's after the input it
// sent, to say that it has written an ask.
class TAskSignal : public QAbstractNativeEventFilter {
public:
    explicit TAskSignal(std::function<void()> onAsk) : OnAsk(std::move(onAsk)) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        constexpr uint8_t PropertyNotify = 28;
        if (eventType == "xcb_generic_event_t" && message &&
            (*static_cast<const uint8_t*>(message) & 0x7f) == PropertyNotify)
            OnAsk();
        return false;
    }

private:
    std::function<void()> OnAsk;
};

// The report and picture of ScreenshotWhenShown, and its answers to the
// test's asks.
class TProgramReport : public QObject {
public:
    TProgramReport(QMainWindow& mainWindow, const QString& file, bool pictures)
        : QObject(&mainWindow), MainWindow(mainWindow), File(file), Pictures(pictures), Signal([this] { Ask(); })
    {
        auto* poll = new QTimer(this);
        poll->setInterval(250);
        QObject::connect(poll, &QTimer::timeout, this, [this] { Tick(); });
        poll->start();
        // The status bar's clock is set in the first handler of its timer;
        // this one notes when, so a stand-still is measured to the
        // millisecond however seldom the report is written or read.
        if (auto* clock = mainWindow.findChild<QTimer*>("tmrClock"))
            QObject::connect(clock, &QTimer::timeout, this, [this] {
                ClockSet[ClockSets++ % ClockSet.size()] = SteadyMs();
            });
        QCoreApplication::instance()->installNativeEventFilter(&Signal);
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TProgramReport() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(&Signal);
    }

protected:
    // Notes when a pop-up menu was first painted after it was shown.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMenu*>(watched)) {
            ShownMenu = qobject_cast<QMenu*>(watched);
            MenuPaintedMs = -1;
        } else if (event->type() == QEvent::Paint && MenuPaintedMs < 0 && watched == ShownMenu.data()) {
            MenuPaintedMs = SteadyMs();
        }
        return false;
    }

private:
    static qint64 SteadyMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // The first grab waits for the window to stay exposed over a few ticks,
    // so the display server shows it painted; a change is grabbed a tick
    // after it was seen, so it is painted too, even while it goes on
    // changing (live prices).
    void Tick()
    {
        QWindow* handle = MainWindow.windowHandle();
        // While the main window is minimised the desktop bar is what shows.
        const QWidgetList tops = QApplication::topLevelWidgets();
        const bool barShown = std::any_of(tops.begin(), tops.end(), [](const QWidget* w) {
            return w->isVisible() && w->testAttribute(Qt::WA_X11NetWmWindowTypeDock);
        });
        ExposedTicks = (MainWindow.isVisible() && handle && handle->isExposed()) || barShown ? ExposedTicks + 1 : 0;
        if (ExposedTicks < 3)
            return;
        const QString text = Describe();
        if (text == Last)
            return;
        if (!Pictures) {
            Write(text);
            return;
        }
        if (!Seen) {
            Seen = true;
            return;
        }
        Seen = false;
        if (Grab())
            Write(text);
    }
    // Writes the report, with the steady clock's milliseconds of the writing
    // (left out of the comparison with the last report, so an unchanged
    // program writes nothing).
    void Write(const QString& text)
    {
        if (ReplaceFile(File + ".txt", (text + QString("reportat %1\n").arg(SteadyMs())).toUtf8()))
            Last = text;
    }
    // The report, with the steady clock's milliseconds (CLOCK_MONOTONIC, as
    // the test reads it) of the clock's last settings, oldest first, and of
    // the first painting of the pop-up menu open.
    QString Describe() const
    {
        QString clock;
        for (size_t i = ClockSets > ClockSet.size() ? ClockSets - ClockSet.size() : 0; i < ClockSets; ++i)
            clock += ' ' + QString::number(ClockSet[i % ClockSet.size()]);
        const bool painted =
            MenuPaintedMs >= 0 && ShownMenu && ShownMenu.data() == QApplication::activePopupWidget();
        return DescribeProgram(MainWindow) + (clock.isEmpty() ? QString() : "clockset" + clock + "\n") +
               (painted ? QString("popuppainted %1\n").arg(MenuPaintedMs) : QString()) +
               (Answered > 0 ? QString("settled %1\n").arg(Answered) : QString());
    }
    bool Grab()
    {
        QWindow* handle = MainWindow.windowHandle();
        QScreen* screen = handle ? handle->screen() : nullptr;
        const QPixmap shot = screen ? screen->grabWindow(0) : MainWindow.grab();
        QByteArray png;
        QBuffer buffer(&png);
        return buffer.open(QIODevice::WriteOnly) && shot.save(&buffer, "PNG", FastPng) && ReplaceFile(File, png);
    }
    // An ask in "<file>.ask": its number, and " picture" when the picture is
    // wanted too. The answer waits a few turns of the event loop and a
    // moment, so that the input the display server delivered before the
    // signal has been handled and what it changed painted; the report then
    // ends with "settled <number>". Asks that come meanwhile are answered
    // after it.
    void Ask()
    {
        if (Answering)
            return;
        Answering = true;
        Turns = 0;
        QTimer::singleShot(0, this, [this] { Turn(); });
    }
    void Turn()
    {
        if (++Turns < 4) {
            QTimer::singleShot(0, this, [this] { Turn(); });
            return;
        }
        QFile ask(File + ".ask");
        const QList<QByteArray> words =
            ask.open(QIODevice::ReadOnly) ? ask.readAll().trimmed().split(' ') : QList<QByteArray>();
        const long long number = words.value(0).toLongLong();
        if (number <= Answered) {
            Answering = false;
            return;
        }
        QTimer::singleShot(100, this, [this, number, picture = words.contains("picture")] {
            Answering = false;
            if (picture)
                Grab();
            Answered = number;
            Write(Describe());
            // An ask written while this one was answered.
            Ask();
        });
    }

    QMainWindow& MainWindow;
    const QString File;
    const bool Pictures;
    TAskSignal Signal;
    int ExposedTicks = 0;
    QString Last;
    bool Seen = false;
    bool Answering = false;
    int Turns = 0;
    long long Answered = 0;
    std::array<qint64, 16> ClockSet{}; // a ring of the clock's settings
    size_t ClockSets = 0;
    QPointer<QMenu> ShownMenu; // the pop-up menu shown last
    qint64 MenuPaintedMs = -1;   // its first painting, -1 before it
};

} // namespace

void ScreenshotWhenShown(QMainWindow& mainWindow)
{
    const char* target = std::getenv("HALVERN_SCREENSHOT");
    if (!target || !*target)
        return;
    new TProgramReport(mainWindow, QString::fromLocal8Bit(target), qgetenv("HALVERN_SCREENSHOT_TEXT") != "1");
}
