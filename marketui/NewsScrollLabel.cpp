/*
 * Scrolls a queue of text tokens from right to left and reports clicks on them. The first FEntered
 * tokens are on the strip and the rest wait behind them; FPending is the summed width and gap of
 * the waiting ones. The timer calls Step, which moves tokens, lets waiting ones in and frees those
 * that have left, then asks for a repaint. Painting draws the entered tokens into a buffer from
 * pictures kept per token, and a change of look drops the picture so that the next paint builds it
 * anew. Flags keep steps, removals and paints from running inside each other.
 */
#include "marketui/NewsScrollLabel.h"

#include "base/controls/QvPaintStyle.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Highlight, shadow and text colour of each colour scheme, in scheme order.
constexpr TColor SchemeColors[6][3] = {
    {clWhite, clBlack, clGray},                                      // csCustom
    {MakeColor(0xFFFFFF), MakeColor(0x808080), MakeColor(0x000000)}, // csText
    {MakeColor(0xFFFFFF), MakeColor(0x000000), MakeColor(0x808080)}, // csWindows
    {MakeColor(0xFFFFFF), MakeColor(0x000000), MakeColor(0xC0C0C0)}, // csEmbossed
    {MakeColor(0x00FFFF), MakeColor(0x000000), MakeColor(0x008080)}, // csGold
    {MakeColor(0xFFFF00), MakeColor(0x800000), MakeColor(0x808000)}, // csSteel
};

// Highlight and shadow direction and depth of each appearance but apCustom.
struct TRelief {
    TEsCustomSettings::TEsShadeDirection HighlightDirection;
    uint8_t HighlightDepth;
    TEsCustomSettings::TEsShadeDirection ShadowDirection;
    uint8_t ShadowDepth;
};
// Indexed by appearance, so the rows must keep the enum's order. SetAppearance does not read the
// apCustom row, which just holds the place.
constexpr TRelief Reliefs[6] = {
    {TEsCustomSettings::sdNone, 0, TEsCustomSettings::sdNone, 0},           // apNone
    {},                                                                     // apCustom: unchanged
    {TEsCustomSettings::sdDownRight, 1, TEsCustomSettings::sdDownRight, 5}, // apFlying
    {TEsCustomSettings::sdUpLeft, 1, TEsCustomSettings::sdDownRight, 1},    // apRaised
    {TEsCustomSettings::sdDownRight, 1, TEsCustomSettings::sdUpLeft, 1},    // apSunken
    {TEsCustomSettings::sdNone, 0, TEsCustomSettings::sdDownRight, 2},      // apShadow
};

// Round half to even, as the class library rounds.
int Round(double v)
{
    // In the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(v));
}

} // namespace

// ---- settings

QPoint TEsCustomSettings::Offset(TEsShadeDirection d)
{
    // No shift first, then the eight directions clockwise from straight up, with y growing
    // downwards. The order must match the enum that indexes it.
    static const QPoint offsets[] = {{0, 0}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    return offsets[d];
}

template <class T> void TEsCustomSettings::Set(T& field, T value, bool color)
{
    // Setting the value already held tells no one, so it neither drops pictures nor turns the
    // scheme or appearance into a custom one.
    if (field == value)
        return;
    field = value;
    Notify(color ? OnColorChange : OnStyleChange);
}

void TEsCustomSettings::Notify(const std::function<void()>& handler)
{
    // Between BeginUpdate and EndUpdate nothing is told; EndUpdate makes up for it.
    if (FUpdating == 0 && handler)
        handler();
}

void TEsCustomSettings::EndUpdate()
{
    // Pairs may nest: only the outermost end tells the handlers, and it calls both whether or not
    // anything changed. An end without a beginning is ignored.
    if (FUpdating > 0 && --FUpdating == 0) {
        Notify(OnColorChange);
        Notify(OnStyleChange);
    }
}

void TEsCustomSettings::SetGraduateFromColor(TColor c)
{
    Set(FGraduateFromColor, c, true);
}
void TEsCustomSettings::SetGraduateStyle(TEsGraduateStyle s)
{
    Set(FGraduateStyle, s, false);
}
void TEsCustomSettings::SetHighlightColor(TColor c)
{
    Set(FHighlightColor, c, true);
}
void TEsCustomSettings::SetHighlightDepth(uint8_t d)
{
    Set(FHighlightDepth, d, false);
}
void TEsCustomSettings::SetHighlightDirection(TEsShadeDirection d)
{
    Set(FHighlightDirection, d, false);
}
void TEsCustomSettings::SetHighlightStyle(TEsShadeStyle s)
{
    Set(FHighlightStyle, s, false);
}
void TEsCustomSettings::SetShadowColor(TColor c)
{
    Set(FShadowColor, c, true);
}
void TEsCustomSettings::SetShadowDepth(uint8_t d)
{
    Set(FShadowDepth, d, false);
}
void TEsCustomSettings::SetShadowDirection(TEsShadeDirection d)
{
    Set(FShadowDirection, d, false);
}
void TEsCustomSettings::SetShadowStyle(TEsShadeStyle s)
{
    Set(FShadowStyle, s, false);
}

void TEsCustomSettings::Assign(const TEsCustomSettings& o)
{
    // The bracket turns up to ten notices into one for colour and one for style.
    BeginUpdate();
    SetGraduateFromColor(o.FGraduateFromColor);
    SetGraduateStyle(o.FGraduateStyle);
    SetHighlightColor(o.FHighlightColor);
    SetHighlightDepth(o.FHighlightDepth);
    SetHighlightDirection(o.FHighlightDirection);
    SetHighlightStyle(o.FHighlightStyle);
    SetShadowColor(o.FShadowColor);
    SetShadowDepth(o.FShadowDepth);
    SetShadowDirection(o.FShadowDirection);
    SetShadowStyle(o.FShadowStyle);
    EndUpdate();
}

// ---- tokens

void TTokenInfo::SetText(const QString& text)
{
    // A null picture means it has to be drawn again. Width and Height are not touched here: they
    // belong to Measure, and FPending counts on them.
    if (text != FText) {
        FText = text;
        FImage = QPixmap();
    }
}

void TTokenInfo::SetSizeDelta(int delta)
{
    if (delta != FSizeDelta) {
        FSizeDelta = delta;
        FImage = QPixmap();
    }
}

void TTokenInfo::SetValue(double value)
{
    if (value != FValue) {
        FValue = value;
        FImage = QPixmap();
    }
}

void TTokenInfo::SetHot(bool hot)
{
    // The hot state shows as an underline, which is part of the picture.
    if (hot != FHot) {
        FHot = hot;
        FImage = QPixmap();
    }
}

void TTokenInfo::SetColor(TColor color)
{
    if (color != FColor) {
        FColor = color;
        FImage = QPixmap();
    }
}

void TTokenInfo::SetIdent(const QString& ident)
{
    if (ident != FIdent) {
        FIdent = ident;
        FImage = QPixmap();
    }
}

TXvScrollLabel::TXvScrollLabel(QWidget* parent) : QWidget(parent), FTimer(new QTimer(this))
{
    // Six schemes of three colours make 18 values. Each label has its own copy because its
    // csCustom row changes; that row starts with the csWindows colours.
    std::copy(&SchemeColors[0][0], &SchemeColors[0][0] + 18, &FSchemeColors[0][0]);
    FFontColor = FSchemeColors[csWindows][2];
    FSchemeColors[csCustom][0] = FSchemeColors[csWindows][0];
    FSchemeColors[csCustom][1] = FSchemeColors[csWindows][1];
    FSchemeColors[csCustom][2] = FSchemeColors[csWindows][2];
    // A change made in the settings themselves leaves the scheme or the
    // appearance that no longer describes them.
    FSettings.OnColorChange = [this] {
        // SetColorScheme and SetAppearance set FSettingStyle while they change the settings, so
        // the scheme or appearance they have just chosen is not reset here.
        if (!FSettingStyle)
            FColorScheme = csCustom;
        TextChanged();
    };
    FSettings.OnStyleChange = [this] {
        if (!FSettingStyle)
            FAppearance = apCustom;
        TextChanged();
    };
    setFont(QFont("Times New Roman", 20));
    // paintEvent covers the whole widget with its buffer, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is down, and no token would light up
    // under a passing pointer.
    setMouseTracking(true);
    resize(150, 35);
    // The period can be as short as 1 ms; a coarse timer may shift its ticks, which would show as
    // uneven scrolling.
    FTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimer, &QTimer::timeout, this, [this] { Step(); });
}

TXvScrollLabel::~TXvScrollLabel()
{
    StopTimer();
}

QFont TXvScrollLabel::TokenFont(const TTokenInfo& token) const
{
    QFont f = font();
    if (token.SizeDelta() != 0) {
        // A font set in pixels has no point size (Qt gives -1), so its pixel size is changed
        // instead. Either size stays at least 1: 9 points with a delta of -12 gives 1.
        if (f.pointSizeF() > 0)
            f.setPointSizeF(std::max(1.0, f.pointSizeF() + token.SizeDelta()));
        else
            f.setPixelSize(std::max(1, f.pixelSize() + token.SizeDelta()));
    }
    return f;
}

void TXvScrollLabel::Measure(TTokenInfo& token) const
{
    const QFontMetrics m(TokenFont(token));
    // What the label can show of a long text: at most MaxTokenChars
    // characters are measured, and at most MaxTokenWidth pixels kept.
    if (token.FText.size() > MaxTokenChars) {
        // One place is left for the ellipsis. If the first character cut off is the second half of
        // a surrogate pair, its first half would be left alone at the end, so that goes too.
        qsizetype keep = MaxTokenChars - 1;
        if (token.FText.at(keep).isLowSurrogate())
            --keep;
        token.SetText(token.FText.left(keep) + QChar(0x2026));
    }
    int width = m.horizontalAdvance(token.FText);
    // The limit also bounds the size of the token's picture. The shortened text replaces the old
    // one for good, so a smaller font later does not bring the rest back.
    if (width > MaxTokenWidth) {
        token.SetText(m.elidedText(token.FText, Qt::ElideRight, MaxTokenWidth));
        width = m.horizontalAdvance(token.FText);
    }
    token.Width = width;
    token.Height = m.height();
}

TTokenInfo* TXvScrollLabel::AddToken(const QString& text, TColor color, uint8_t line, int gap, int sizeDelta,
                                     bool joined, int tag, bool clickable)
{
    // A failure comes back as null, not as an exception. The token is only queued here; Step
    // brings it onto the strip. The label owns it, and the pointer is good until OnTokenRemoved
    // has been called for it.
    try {
        auto token = std::make_unique<TTokenInfo>();
        token->SetText(text);
        token->SetColor(color);
        token->Line = line;
        token->Gap = gap;
        token->SetSizeDelta(sizeDelta);
        token->Joined = joined;
        token->Tag = tag;
        token->Clickable = clickable;
        Measure(*token);
        // FPending is 64 bits wide and the sum is widened before adding, so many wide tokens
        // cannot overflow it.
        FPending += int64_t(token->Width) + token->Gap;
        FTokens.push_back(std::move(token));
        return FTokens.back().get();
    } catch (const std::exception&) {
        return nullptr;
    }
}

void TXvScrollLabel::ClearTokens()
{
    // The two flags keep Step and paintEvent off the queue while the handler runs, should it let
    // events through. FActive is set directly because SetActive would also restart the timer and
    // repaint.
    FRemoving = true;
    const bool wasActive = FActive;
    FActive = false;
    for (auto& t : FTokens)
        TellRemoved(*t);
    FTokens.clear();
    FEntered = 0;
    FPending = 0;
    FActive = wasActive;
    FRemoving = false;
    Redraw();
}

bool TXvScrollLabel::RemoveOldestWaiting()
{
    // The entered tokens come first, so index FEntered is the oldest one waiting: with 5 tokens of
    // which 3 have entered, index 3 goes. Tokens on the strip are not taken, so nothing in view
    // jumps; with none waiting the answer is false.
    if (FEntered >= FTokens.size())
        return false;
    const auto at = FTokens.begin() + std::ptrdiff_t(FEntered);
    TTokenInfo& t = **at;
    FPending -= int64_t(t.Width) + t.Gap;
    // Told before the erase, while the token still exists; its share of FPending has been taken
    // off already.
    TellRemoved(t);
    FTokens.erase(at);
    return true;
}

void TXvScrollLabel::TellRemoved(TTokenInfo& token)
{
    // The handler may read the token but must not keep the pointer, nor add or remove tokens: the
    // callers are in the middle of working on the queue.
    if (OnTokenRemoved)
        OnTokenRemoved(this, &token);
}

void TXvScrollLabel::ChangeFont(const QFont& f)
{
    setFont(f);
    // The widths change with the font, so the waiting sum is built again from zero, leaving out
    // the entered tokens. Those keep their Left for now; the lower bound in Step moves them clear
    // of a predecessor that became wider.
    FPending = 0;
    for (size_t i = 0; i < FTokens.size(); ++i) {
        TTokenInfo& t = *FTokens[i];
        Measure(t);
        t.FImage = QPixmap();
        if (i >= FEntered)
            FPending += int64_t(t.Width) + t.Gap;
    }
    Redraw();
}

void TXvScrollLabel::SetActive(bool active)
{
    if (active != FActive) {
        FActive = active;
        Redraw();
    }
    // Also run when nothing changed: StartTimer always stops the timer first and starts it only
    // for an active label with a speed above 0.
    StartTimer();
}

void TXvScrollLabel::SetScrollSpeed(int speed)
{
    // A speed out of range is ignored, not clamped: 150 leaves the present speed.
    if (speed > 100 || speed < 0 || speed == FScrollSpeed)
        return;
    FScrollSpeed = speed;
    StopTimer();
    if (speed != 0)
        StartTimer();
    Redraw();
}

void TXvScrollLabel::SetScrollDirection(TScrollDirection direction)
{
    const bool wasActive = FActive;
    SetActive(false);
    FDirection = direction;
    SetActive(wasActive);
}

void TXvScrollLabel::SetColor(TColor color)
{
    if (color == FColor)
        return;
    FColor = color;
    TextChanged(); // the pictures carry the background
}

void TXvScrollLabel::SetFontColor(TColor color)
{
    if (color == FFontColor)
        return;
    FFontColor = color;
    TextChanged();
}

void TXvScrollLabel::SetColorScheme(TEsColorScheme scheme)
{
    if (scheme == FColorScheme)
        return;
    FColorScheme = scheme;
    const TColor* colors = FSchemeColors[scheme];
    // Must stay set until after EndUpdate, since that is when the settings call their handlers.
    FSettingStyle = true;
    FSettings.BeginUpdate();
    FSettings.SetHighlightColor(colors[0]);
    FFontColor = colors[2];
    FSettings.SetShadowColor(colors[1]);
    // The custom row takes over the colours of the chosen scheme, so a later switch to csCustom
    // starts from what was shown last.
    if (scheme != csCustom)
        std::copy(colors, colors + 3, FSchemeColors[csCustom]);
    FSettings.EndUpdate();
    FSettingStyle = false;
    TextChanged();
}

void TXvScrollLabel::SetAppearance(TEsAppearance appearance)
{
    if (appearance == FAppearance)
        return;
    FAppearance = appearance;
    FSettingStyle = true;
    FSettings.BeginUpdate();
    // apFlying replaces the highlight with the scheme's shadow colour further down, so the usual
    // highlight is put back first for whichever appearance comes next.
    FSettings.SetHighlightColor(FSchemeColors[FColorScheme][0]);
    if (appearance != apCustom) {
        const TRelief& r = Reliefs[appearance];
        FSettings.SetHighlightDirection(r.HighlightDirection);
        FSettings.SetHighlightDepth(r.HighlightDepth);
        FSettings.SetShadowDirection(r.ShadowDirection);
        FSettings.SetShadowDepth(r.ShadowDepth);
    }
    if (appearance == apFlying)
        FSettings.SetHighlightColor(FSchemeColors[FColorScheme][1]);
    FSettings.EndUpdate();
    FSettingStyle = false;
    TextChanged();
}

void TXvScrollLabel::TextChanged()
{
    // The pictures are built when next painted, so several changes in a row cost one drawing per
    // token, and waiting tokens cost none until they enter.
    for (auto& t : FTokens)
        t->FImage = QPixmap();
    Redraw();
}

int TXvScrollLabel::TimerPeriod() const
{
    // The speed sets how often a step comes, not how far it goes: speed 5 gives 95 ms, 20 gives 80
    // ms, and 100 is held at 1 ms.
    return std::max(1, 100 - FScrollSpeed);
}

void TXvScrollLabel::StartTimer()
{
    StopTimer();
    if (FActive && FScrollSpeed != 0)
        FTimer->start(TimerPeriod());
}

void TXvScrollLabel::StopTimer()
{
    FTimer->stop();
}

int TXvScrollLabel::StepSize() const
{
    const int w = width();
    // Counts the pixels still to be brought in: the waiting tokens plus what the entered ones have
    // beyond the right edge. Without SmoothScroll this reaches 0 once everything fits, and the
    // strip rests; the extra 1 keeps a smooth strip moving.
    int64_t a = (SmoothScroll ? 1 : 0) + FPending;
    for (size_t i = 0; i < FEntered; ++i) {
        const TTokenInfo& t = *FTokens[i];
        const int64_t right = int64_t(t.Left) + t.Width + t.Gap;
        if (right > w)
            a += right - w;
    }
    int64_t step = a;
    // The more there is to bring in, the longer the step. At width 700, 100 pixels give 100 / (700
    // / 100) = 14; 5 pixels give 5 / 140 = 0 and are raised to 3; 2 pixels are done in one step of
    // 2. From the full width on the step is the whole amount, held at 100 below.
    if (a > 0 && a < w) {
        const int64_t b = a / (w / a);
        if (b >= 3)
            step = b;
        else if (a >= 3)
            step = 3;
    }
    return int(std::clamp<int64_t>(step, 0, 100));
}

bool TXvScrollLabel::Step()
{
    // A timer tick can arrive while a handler lets events through, so a step does not start inside
    // another step, a paint or a removal.
    if (!FActive || Paused || FPainting || FStepping || FRemoving)
        return false;
    if (FDirection != sdRightToLeft)
        return false;
    FStepping = true;
    const int w = width();
    // Taken once before the loop, because letting tokens in changes FPending and all tokens of one
    // pass should use the same distance.
    const int step = StepSize();
    bool changed = false;
    for (size_t i = 0; i < FTokens.size(); ++i) {
        TTokenInfo& t = *FTokens[i];
        const TTokenInfo* p = i > 0 ? FTokens[i - 1].get() : nullptr;
        // The predecessor's right end plus its gap is the leftmost place this token may take. The
        // predecessor has already moved in this pass, so the value is current. A token enters or
        // moves only when that place lies inside the strip.
        const int64_t e = p ? int64_t(p->Left) + p->Width + p->Gap : 0;
        const bool mayMove = !p || (p->Entered() && e < w);
        if (!mayMove) {
            if (!t.Entered())
                break; // no later token can enter either
            continue;
        }
        const int old = t.Left;
        if (!t.Entered()) {
            // A token enters at the right edge and moves in the same pass, going over from
            // FPending to the entered count. At width 700 with a step of 14 and a predecessor
            // ending at 690 it lands on max(686, 690) = 690.
            t.Left = w;
            ++FEntered;
            FPending -= int64_t(t.Width) + t.Gap;
        }
        // The first token sets the pace. A joined one sticks to its predecessor's end; the others
        // move by the step but stop at that end, so tokens never overlap.
        if (!p)
            t.Left -= step;
        else if (t.Joined)
            t.Left = int(e);
        else
            t.Left = int(std::max<int64_t>(int64_t(t.Left) - step, e));
        if (t.Left < -t.Width)
            t.Visible = false;
        changed = changed || t.Left != old;
    }
    // Tokens that have left are freed at once; they lie at the front.
    FRemoving = true;
    // The handler is told before the token is freed. Only FEntered goes down, as the token's width
    // left FPending when it entered.
    while (!FTokens.empty() && !FTokens.front()->Visible) {
        TellRemoved(*FTokens.front());
        FTokens.pop_front();
        --FEntered;
    }
    FRemoving = false;
    FStepping = false;
    if (changed)
        Redraw();
    return changed;
}

void TXvScrollLabel::Redraw()
{
    // The flag makes paintEvent rebuild the buffer; a repaint without it, as when the window is
    // uncovered, just copies the buffer again.
    FNeedsRedraw = true;
    update();
}

TTokenInfo* TXvScrollLabel::UpdateHotToken()
{
    if (!MouseSensitive)
        return nullptr;
    TTokenInfo* hot = nullptr;
    // Goes through all tokens even after a hit, so that the one lit before loses its underline.
    // While the strip is held no token is hot.
    for (auto& tp : FTokens) {
        TTokenInfo& t = *tp;
        bool isHot = false;
        if (FMouseInside && t.Entered() && !FHolding && t.Clickable && rect().contains(FMouse)) {
            const QRect r(t.Left, t.Line == 1 ? t.Height : 0, t.Width, t.Height);
            isHot = r.contains(FMouse);
        }
        if (isHot != t.Hot()) {
            t.SetHot(isHot);
            // Sets the flag without asking for a repaint, because paintEvent calls this too; the
            // mouse handlers ask for one themselves.
            FNeedsRedraw = true;
        }
        if (isHot)
            hot = &t;
    }
    // During a hold the closed hand set by mousePressEvent stays.
    if (!FHolding) {
        if (hot)
            setCursor(Qt::PointingHandCursor);
        else if (AutoPaused && FMouseInside)
            setCursor(Qt::OpenHandCursor);
        else
            unsetCursor();
    }
    return hot;
}

void TXvScrollLabel::DrawToken(QPainter& canvas, TTokenInfo& t)
{
    const int top = t.Line == 1 ? t.Height : 0;
    // Built only when it was dropped. A token without width, such as one with empty text, has no
    // picture and is not drawn.
    if (t.FImage.isNull() && t.Width > 0 && t.Height > 0) {
        QPixmap image(t.Width, t.Height);
        image.fill(ColorToQColor(FColor));
        QPainter p(&image);
        QFont f = TokenFont(t);
        f.setUnderline(t.Hot());
        if (FSettings.GraduateStyle() == TEsCustomSettings::gsNone) {
            p.setFont(f);
            p.setPen(ColorToQColor(t.Color()));
            p.drawText(QRect(0, 0, t.Width, t.Height), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, t.Text());
        } else {
            p.drawImage(0, 0, GradientText(t, f));
        }
        p.end();
        t.FImage = image;
    }
    if (t.Left < width() && t.Left + t.Width >= 0 && !t.FImage.isNull())
        canvas.drawPixmap(t.Left, top, t.FImage);
}

// The token's text in its colour, with 16 bands of the gradient in place of
// that colour: band i takes from + i/15 of the way to the font colour, per
// channel, and the bands split the text width (or the height) less one into
// 15 parts, starting clear of the highlight and shadow offsets.
QImage TXvScrollLabel::GradientText(const TTokenInfo& t, const QFont& font) const
{
    // Serves as a mask: only its alpha is used in the end, so the black pen does not show.
    QImage text(t.Width, t.Height, QImage::Format_ARGB32_Premultiplied);
    text.fill(Qt::transparent);
    {
        QPainter p(&text);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, t.Width, t.Height), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, t.Text());
    }
    QImage colored(text.size(), QImage::Format_ARGB32_Premultiplied);
    // The token's colour stays where no band reaches, in the pixels before start.
    colored.fill(ColorToQColor(t.Color()));
    QPainter p(&colored);
    const bool horizontal = FSettings.GraduateStyle() == TEsCustomSettings::gsHorizontal;
    int start = 0;
    for (auto [direction, depth] : {std::pair{FSettings.HighlightDirection(), FSettings.HighlightDepth()},
                                    std::pair{FSettings.ShadowDirection(), FSettings.ShadowDepth()}}) {
        const QPoint o = TEsCustomSettings::Offset(direction) * depth;
        // Only shifts to the left or up raise start: up-left with depth 1 gives 1, down-right with
        // depth 5 leaves 0.
        start = std::max({start, -o.x(), -o.y()});
    }
    const QColor from = ColorToQColor(FSettings.GraduateFromColor()), to = ColorToQColor(FFontColor);
    // A width of 151 gives parts of 10 pixels: the bands start at 0, 10 and so on up to 150, and
    // the last one runs past the edge, where it is clipped.
    const double part = ((horizontal ? t.Width : t.Height) - 1) / 15.0;
    for (int i = 0; i < 16; ++i) {
        // From 0 to 255, band 5 gets Round(5 * 255 / 15) = 85; band 0 is exactly the first colour
        // and band 15 exactly the last.
        auto channel = [i](int a, int b) { return a + Round(i * (b - a) / 15.0); };
        const QColor band(channel(from.red(), to.red()), channel(from.green(), to.green()),
                          channel(from.blue(), to.blue()));
        // A band ends on the same rounded value at which the next one starts, so rounding leaves
        // no gaps between them.
        const int a = start + Round(i * part), b = start + Round((i + 1) * part);
        p.fillRect(horizontal ? QRect(a, 0, b - a, t.Height) : QRect(0, a, t.Width, b - a), band);
    }
    // Keeps the bands only where the mask has text, and in proportion to its alpha, so the
    // smoothed edges of the letters survive.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, text);
    return colored;
}

void TXvScrollLabel::paintEvent(QPaintEvent*)
{
    if (FRemoving)
        return;
    FPainting = true;
    if (FBuffer.size() != size() || FNeedsRedraw) {
        if (FBuffer.size() != size())
            FBuffer = QPixmap(size());
        FBuffer.fill(ColorToQColor(FColor));
        // Before the drawing, because it may drop pictures to change the underline. Running it
        // here also finds tokens that scroll under a pointer that does not move. The flag it may
        // set is cleared after the drawing.
        UpdateHotToken();
        QPainter canvas(&FBuffer);
        for (size_t i = 0; i < FEntered; ++i)
            DrawToken(canvas, *FTokens[i]);
        FNeedsRedraw = false;
    }
    QPainter(this).drawPixmap(0, 0, FBuffer);
    FPainting = false;
}

void TXvScrollLabel::mouseMoveEvent(QMouseEvent* event)
{
    FMouseInside = true;
    FMouse = event->position().toPoint();
    if (UpdateHotToken() || FNeedsRedraw)
        Redraw();
    QWidget::mouseMoveEvent(event);
}

void TXvScrollLabel::mousePressEvent(QMouseEvent* event)
{
    FMouseInside = true;
    FMouse = event->position().toPoint();
    // A press on a clickable token is left for the release to report. Anywhere else it takes hold
    // of the strip, and Paused makes Step return until the button is let go.
    if (event->button() == Qt::LeftButton && AutoPaused && !UpdateHotToken()) {
        FHolding = true;
        Paused = true;
        setCursor(Qt::ClosedHandCursor);
    }
    QWidget::mousePressEvent(event);
}

void TXvScrollLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    FMouse = event->position().toPoint();
    // A release that ends a hold is no click, even if the pointer is over a token by then.
    if (FHolding) {
        FHolding = false;
        Paused = false;
        unsetCursor();
        return;
    }
    // The token under the pointer at the release counts, wherever the press was. The handler comes
    // last, since it may open windows; nothing here is used after it.
    TTokenInfo* hot = UpdateHotToken();
    if (hot && OnTokenClick)
        OnTokenClick(this, hot);
}

void TXvScrollLabel::enterEvent(QEnterEvent* event)
{
    FMouseInside = true;
    FMouse = event->position().toPoint();
    QWidget::enterEvent(event);
}

void TXvScrollLabel::leaveEvent(QEvent* event)
{
    FMouseInside = false;
    // With the pointer outside no token is hot, so the underline goes, and so does the cursor
    // unless the strip is held.
    UpdateHotToken();
    Redraw();
    QWidget::leaveEvent(event);
}

void TXvScrollLabel::resizeEvent(QResizeEvent* event)
{
    // The tokens keep their places. Step reads the width afresh, so after widening new ones enter
    // at the new edge, and after narrowing the part now beyond it counts as still to be brought
    // in.
    Redraw();
    QWidget::resizeEvent(event);
}
