#include "marketui/AlertPopup.h"

#include "chart/ChartDataSource.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/PriceText.h"
#include "core/WindowIntf.h"
#include "marketui/AlertPropertiesForm.h"
#include "marketui/MarketKit.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

constexpr int PopupWidth = 200, PopupHeight = 149;

QPointer<TfrmCrossAlerts>& ThePopup()
{
    static QPointer<TfrmCrossAlerts> popup;
    return popup;
}

// The workspace window that holds a chart: the first object up its owner
// chain that is a workspace window.
QWidget* ChartWindow(QObject* chart)
{
    for (QObject* o = chart; o; o = o->parent())
        if (auto* w = qobject_cast<QWidget*>(o); w && FormSupports<IWorkspaceWindow>(w))
            return w;
    return nullptr;
}

// The alert's text naming the symbol it is about: a chart's cross alert
// names the values that crossed, which are the symbol's own only when one
// of them is its price, so the chart's symbol follows the text then.
QString AlertText(const TCrossAlert& alert)
{
    if (alert.Flag == 0 || !alert.MainChart)
        return alert.Text;
    const QString symbol = alert.MainChart->GetName();
    const QRegularExpression named("(?<!\\w)" + QRegularExpression::escape(symbol) + "(?!\\w)");
    if (symbol.isEmpty() || alert.Text.contains(named))
        return alert.Text;
    return alert.Text + " (" + symbol + ")";
}

} // namespace

std::function<QString(QWidget* form)> TfrmCrossAlerts::WorkspaceName;
std::function<void(QWidget* form)> TfrmCrossAlerts::ShowWorkspaceWindow;
std::function<void()> TfrmCrossAlerts::PlaySound;
std::function<void()> TfrmCrossAlerts::StopSound;
QPointer<QWidget> TfrmCrossAlerts::Owner;

TfrmCrossAlerts* TfrmCrossAlerts::Instance()
{
    return ThePopup();
}

TfrmCrossAlerts::TfrmCrossAlerts(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      FTimer1(new QTimer(this)), FFade(new QTimer(this))
{
    setObjectName("frmCrossAlerts");
    setWindowTitle("Alert Window");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFA, 0xE6));
    setPalette(pal);
    setStyleSheet("#frmCrossAlerts { border: 1px solid #8A7A50; }");

    auto* title = new QLabel("Alert", this);
    title->setGeometry(8, 4, 100, 14);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // The text takes two lines of its font whole; the rows start below it.
    FDescription = new QLabel(this);
    FDescription->setObjectName("lblDescription");
    FDescription->setWordWrap(true);
    FDescription->setTextFormat(Qt::PlainText);
    FDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int textHeight = 2 * QFontMetrics(FDescription->font()).lineSpacing() + 2;
    FDescription->setGeometry(12, 20, 176, textHeight);
    const int rowsTop = 20 + textHeight + 2;
    FRows = new QTreeWidget(this);
    FRows->setObjectName("tlCurAlert");
    FRows->setGeometry(12, rowsTop, 176, 125 - rowsTop);
    FRows->setColumnCount(2);
    FRows->setHeaderHidden(true);
    FRows->setRootIsDecorated(false);
    FRows->setEnabled(false);
    FRows->setFrameShape(QFrame::NoFrame);
    FRows->setColumnWidth(0, 70);
    FRows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FRows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont small = FRows->font();
    small.setPixelSize(10);
    FRows->setFont(small);
    FRows->setFocusPolicy(Qt::NoFocus);
    FRows->viewport()->setAutoFillBackground(false);
    FRows->setStyleSheet("QTreeWidget { background: transparent; color: black; }");
    auto* close = new QToolButton(this);
    close->setObjectName("XvImageButton1");
    close->setText("x");
    close->setAutoRaise(true);
    close->setGeometry(176, 4, 16, 16);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, [this] {
        if (StopSound)
            StopSound();
        FadeOut();
    });
    FOpenChart = new QLabel("<a href=\"chart\">Open Chart</a>", this);
    FOpenChart->setObjectName("XvEllipsisLabel1");
    FOpenChart->setGeometry(12, 127, 100, 16);
    FOpenChart->setCursor(Qt::PointingHandCursor);
    connect(FOpenChart, &QLabel::linkActivated, this, [this] { GotoChart(); });

    // Slide up from the work area's bottom edge at the right of the screen.
    QScreen* screen = QGuiApplication::primaryScreen();
    FWorkArea = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    FFullHeight = PopupHeight;
    setFixedWidth(PopupWidth);
    FLeft = FWorkArea.right() + 1 - PopupWidth;
    setGeometry(FLeft, FWorkArea.bottom() + 1, PopupWidth, 0);
    FTimer1->setObjectName("Timer1");
    FTimer1->setInterval(100);
    connect(FTimer1, &QTimer::timeout, this, &TfrmCrossAlerts::Slide);
    FFade->setInterval(10);
    connect(FFade, &QTimer::timeout, this, [this] {
        if (--FFadeLevel <= 0) {
            FFade->stop();
            this->close();
            return;
        }
        setWindowOpacity(FFadeLevel / 100.0);
    });
    ThePopup() = this;
    show();
    FTimer1->start();
}

TfrmCrossAlerts::~TfrmCrossAlerts()
{
    if (ThePopup() == this)
        ThePopup() = nullptr;
}

void TfrmCrossAlerts::Slide()
{
    // Placed anew at each step: a window manager places the window it maps
    // where it likes.
    const int grown = FFullHeight / 15 + height();
    const int bottom = FWorkArea.bottom() + 1;
    if (FFullHeight < grown) {
        setGeometry(FLeft, bottom - FFullHeight, PopupWidth, FFullHeight);
        FTimer1->stop();
    } else {
        setGeometry(FLeft, bottom - grown, PopupWidth, grown);
    }
}

void TfrmCrossAlerts::AddRow(const QString& label, const QString& value)
{
    auto* item = new QTreeWidgetItem(FRows, {label + ":", value});
    item->setToolTip(1, value);
}

QStringList TfrmCrossAlerts::RowTexts() const
{
    QStringList rows;
    for (int i = 0; i < FRows->topLevelItemCount(); ++i)
        rows << FRows->topLevelItem(i)->text(0) + "|" + FRows->topLevelItem(i)->text(1);
    return rows;
}

void TfrmCrossAlerts::AddAlert(const TCrossAlert& alert)
{
    FDescription->setText(AlertText(alert));
    FLast = alert;
    FChart = alert.Flag != 0 ? static_cast<QObject*>(alert.MainChart) : nullptr;
    // The list keeps the rows of every alert shown; those of the one the
    // text is about show alone, or the tail of the one before would stand
    // above them under the newer text.
    for (int i = 0; i < FRows->topLevelItemCount(); ++i)
        FRows->topLevelItem(i)->setHidden(true);
    if (alert.Flag != 0) {
        AddRow("Source", alert.Name);
        AddRow("Target", QString::fromStdString(alert.OtherName));
        QWidget* window = FChart ? ChartWindow(FChart) : nullptr;
        AddRow("Workspace", window && WorkspaceName ? WorkspaceName(window) : QString());
    } else {
        AddRow("Symbol", alert.Name);
    }
    // The time of the event; a daily or longer chart's bar has none, and
    // shows its date. The price as its source stored it.
    const TMainChart* series = alert.Flag != 0 ? alert.MainChart : nullptr;
    const TChartPeriodicity periodicity = series && series->Chart() ? series->Chart()->Periodicity() : cpIntraday;
    const bool daily = periodicity != cpIntraday && periodicity != cpTicks;
    AddRow("Date", daily ? BarDateText(alert.Date, periodicity) : TimeToStr(alert.Date));
    const bool single = series && series->DataSource() && series->DataSource()->GetSinglePrices();
    AddRow("Price", FloatToStr(StoredPrice(alert.Price, single)));
    FRows->scrollToTop();
    FOpenChart->setVisible(alert.Flag != 0);
    if (PlaySound)
        PlaySound();
}

void TfrmCrossAlerts::GotoChart()
{
    if (FChart && ShowWorkspaceWindow)
        if (QWidget* window = ChartWindow(FChart))
            ShowWorkspaceWindow(window);
    FadeOut();
}

void TfrmCrossAlerts::FadeOut()
{
    // The next alert makes a new pop-up while this one fades.
    if (ThePopup() == this)
        ThePopup() = nullptr;
    FTimer1->stop();
    if (!FFade->isActive())
        FFade->start();
}

void TfrmCrossAlerts::closeEvent(QCloseEvent* event)
{
    // Closed by the window system, it fades as by its close button. Closed
    // by the program (its fade done, the program ending) it goes at once: a
    // close it refused would keep the program from ending.
    if (event->spontaneous() && FFadeLevel > 0) {
        event->ignore();
        FadeOut();
        return;
    }
    if (ThePopup() == this)
        ThePopup() = nullptr;
    FTimer1->stop();
    FFade->stop();
    event->accept();
}

void ShowCrossAlert(const TCrossAlert& alert, int kind)
{
    TfrmCrossAlerts* open = TfrmCrossAlerts::Instance();
    if (kind == 0 && open)
        return;
    if (!AlertEnvironment().ReadBool("Show alerts dialog", true))
        return;
    if (!open)
        open = new TfrmCrossAlerts(TfrmCrossAlerts::Owner);
    open->AddAlert(alert);
}
