#include "startup_screen.h"

#include "accessibility.h"
#include "app_assets.h"
#include "app_motion.h"
#include "brand_background.h"
#include "theme_controller.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

namespace kavrel {

namespace {

constexpr int kIconSize = 104;
constexpr int kDiscPadding = 14;
constexpr int kDiscSize = kIconSize + 2 * kDiscPadding;
// Room for the largest glow: blur 40 and spread 5 around a disc grown by 3.5 %.
constexpr int kGlowRoom = 48;
constexpr int kColumnWidth = 360;
constexpr QSize kBarSize{120, 2};
constexpr int kBarCycleMs = 1400;

/// The application icon clipped to a circle inside a disc whose glow follows t.
class GlowingIcon final : public QWidget
{
public:
    explicit GlowingIcon(QWidget *parent) : QWidget(parent)
    {
        const int side = kDiscSize + 2 * kGlowRoom;
        setFixedSize(side, side);
        hideFromAccessibility(this); // decoration
        m_icon = appIcon();
    }

    void setColors(QColor accent, QColor surface)
    {
        m_accent = accent;
        m_surface = surface;
        update();
    }

    void setGlow(qreal t)
    {
        m_t = t;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = QRectF(rect()).center();
        const qreal scale = 1 + 0.035 * m_t;
        const qreal radius = kDiscSize / 2.0 * scale;

        // The glow: a soft ring fading outwards, like a blurred shadow spread around the disc.
        const qreal spread = 2 + 3 * m_t;
        const qreal blur = 24 + 16 * m_t;
        const qreal outer = radius + spread + blur;
        QRadialGradient glow(centre, outer);
        QColor strong = m_accent;
        strong.setAlphaF(0.12 + 0.12 * m_t);
        QColor clear = m_accent;
        clear.setAlphaF(0);
        glow.setColorAt((radius + spread - blur / 2) / outer, strong);
        glow.setColorAt(1, clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, outer, outer);

        // The disc: surface at 75 % with a thin accent border at 20 %.
        QColor disc = m_surface;
        disc.setAlphaF(0.75);
        QColor border = m_accent;
        border.setAlphaF(0.2);
        painter.setBrush(disc);
        painter.setPen(QPen(border, 1));
        painter.drawEllipse(centre, radius, radius);

        const qreal iconRadius = kIconSize / 2.0 * scale;
        QPainterPath clip;
        clip.addEllipse(centre, iconRadius, iconRadius);
        painter.setClipPath(clip);
        painter.drawPixmap(QRectF(centre.x() - iconRadius, centre.y() - iconRadius, 2 * iconRadius, 2 * iconRadius),
                           m_icon, QRectF(m_icon.rect()));
    }

private:
    QPixmap m_icon;
    QColor m_accent;
    QColor m_surface;
    qreal m_t = 0.5;
};

/// A thin bar: a running segment (or a fixed half) in the accent at 65 % on a 10 % track.
class ThinProgressBar final : public QWidget
{
public:
    explicit ThinProgressBar(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(kBarSize);
        hideFromAccessibility(this);
    }

    void setAccent(QColor accent)
    {
        m_accent = accent;
        update();
    }

    /// Phase in [0, 1) of the running segment; none shows a fixed half.
    void setPhase(std::optional<qreal> phase)
    {
        m_phase = phase;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor track = m_accent;
        track.setAlphaF(0.10);
        QColor bar = m_accent;
        bar.setAlphaF(0.65);
        const QRectF area(rect());
        QPainterPath clip;
        clip.addRoundedRect(area, 2, 2);
        painter.setClipPath(clip);
        painter.fillRect(area, track);
        if (!m_phase) {
            painter.fillRect(QRectF(0, 0, area.width() / 2, area.height()), bar);
            return;
        }
        // A segment 40 % long sweeping from beyond the left edge to beyond the right one.
        const qreal length = area.width() * 0.4;
        const qreal start = -length + *m_phase * (area.width() + length);
        painter.fillRect(QRectF(start, 0, length, area.height()), bar);
    }

private:
    QColor m_accent;
    std::optional<qreal> m_phase;
};

/// The scroll area around the column. Its size hint is the column's: the base class bounds it by
/// multiples of the font's height, which would start the font system before the first frame.
class ColumnScrollArea final : public QScrollArea
{
public:
    [[nodiscard]] QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QSize(); }
};

} // namespace

/// One line of the splash's text, shown from the second frame on. Its height is the text style's
/// line height, known without loading a font, so the layout is final before anything is measured:
/// starting the font system takes longer than everything else before the first frame.
class SplashTextLine final : public QWidget
{
public:
    explicit SplashTextLine(QWidget *parent) : QWidget(parent), m_label(new QLabel(this))
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setWordWrap(true);
        m_label->hide();
    }

    [[nodiscard]] QLabel *label() const { return m_label; }

    void setText(const QString &text)
    {
        m_label->setText(text);
        fit();
    }

    void setStyle(const QFont &font, qreal lineHeight, QColor color)
    {
        m_label->setFont(font);
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, color);
        m_label->setPalette(palette);
        m_lineHeight = qCeil(font.pixelSize() * lineHeight);
        fit();
    }

    void showText()
    {
        m_label->show();
        fit();
    }

protected:
    void resizeEvent(QResizeEvent *) override { fit(); }

private:
    // One line of the style's line height, which holds the letters of one line of text (the
    // font's own line spacing adds leading above and below them). Only text too long for one
    // line, known once it is shown, makes the line grow to the wrapped text's height.
    void fit()
    {
        int height = m_lineHeight;
        if (!m_label->isHidden() && m_label->fontMetrics().horizontalAdvance(m_label->text()) > width())
            height = std::max(height, m_label->heightForWidth(width()));
        setFixedHeight(height);
        m_label->setGeometry(0, 0, width(), height);
    }

    QLabel *m_label;
    int m_lineHeight = 0;
};

StartupScreen::StartupScreen(const ThemeController &themes, const AppMotion &motion, QWidget *parent)
    : QWidget(parent), m_themes(themes), m_motion(motion)
{
    setObjectName(QStringLiteral("startupScreen"));
    auto *column = new QWidget;
    column->setFixedWidth(kColumnWidth); // the window is never narrower
    column->setAttribute(Qt::WA_TranslucentBackground);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(24, 24, 24, 24);
    columnLayout->setSpacing(0);

    m_icon = new GlowingIcon(column);
    columnLayout->addWidget(m_icon, 0, Qt::AlignHCenter);
    columnLayout->addSpacing(4);

    m_name = new SplashTextLine(column);
    m_name->label()->setObjectName(QStringLiteral("startupAppName"));
    columnLayout->addWidget(m_name);
    columnLayout->addSpacing(8);

    m_tagline = new SplashTextLine(column);
    m_tagline->label()->setObjectName(QStringLiteral("startupTagline"));
    m_tagline->setText(QStringLiteral("让想象成为画面"));
    columnLayout->addWidget(m_tagline);
    columnLayout->addSpacing(28);

    // The progress group reads as one live label; its parts stay silent.
    auto *progress = new QWidget(column);
    progress->setObjectName(QStringLiteral("startupProgress"));
    progress->setAccessibleName(QStringLiteral("正在准备应用，请稍候"));
    auto *progressLayout = new QVBoxLayout(progress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(10);
    m_bar = new ThinProgressBar(progress);
    progressLayout->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_preparing = new SplashTextLine(progress);
    m_preparing->label()->setObjectName(QStringLiteral("startupPreparing"));
    m_preparing->setText(QStringLiteral("正在准备…"));
    hideFromAccessibility(m_preparing->label());
    progressLayout->addWidget(m_preparing);
    columnLayout->addWidget(progress);

    // The column is centred and scrolls when the window is too low.
    auto *centring = new QWidget;
    centring->setAttribute(Qt::WA_TranslucentBackground);
    auto *centringLayout = new QVBoxLayout(centring);
    centringLayout->addStretch();
    centringLayout->addWidget(column, 0, Qt::AlignHCenter);
    centringLayout->addStretch();
    auto *scroll = new ColumnScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(centring);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));

    m_background = new BrandBackground(themes.theme().brand(), scroll, this);
    m_background->installEventFilter(this);
    m_preparing->label()->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_background);

    m_glowAnimation = new QVariantAnimation(this);
    m_glowAnimation->setStartValue(0.0);
    m_glowAnimation->setEndValue(1.0);
    m_glowAnimation->setDuration(AppMotion::splashGlow.durationMs);
    m_glowAnimation->setEasingCurve(AppMotion::splashGlow.curve);
    connect(m_glowAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setGlow(v.toReal()); });
    // Forward and back without end.
    connect(m_glowAnimation, &QVariantAnimation::finished, this, [this] {
        m_glowAnimation->setDirection(m_glowAnimation->direction() == QAbstractAnimation::Forward
                                          ? QAbstractAnimation::Backward
                                          : QAbstractAnimation::Forward);
        m_glowAnimation->start();
    });

    m_barAnimation = new QVariantAnimation(this);
    m_barAnimation->setStartValue(0.0);
    m_barAnimation->setEndValue(1.0);
    m_barAnimation->setDuration(kBarCycleMs);
    m_barAnimation->setLoopCount(-1);
    connect(m_barAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { static_cast<ThinProgressBar *>(m_bar)->setPhase(v.toReal()); });

    connect(&themes, &ThemeController::themeChanged, this, &StartupScreen::applyTheme);
    connect(&motion, &AppMotion::reducedMotionChanged, this, &StartupScreen::applyMotion);
    applyTheme();
    applyMotion();
}

StartupScreen::~StartupScreen() = default;

bool StartupScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The background covers the whole screen, so its first paint is the splash's first paint.
    // Reported once that frame has been drawn and handed to the window system; the text follows.
    if (watched == m_background && event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        QTimer::singleShot(0, this, [this] {
            Q_EMIT firstPainted();
            // Behind the work the first frame lets begin (the session check, queued), which then
            // goes on while the fonts load.
            QMetaObject::invokeMethod(this, &StartupScreen::showText, Qt::QueuedConnection);
        });
    }
    if (watched == m_preparing->label() && event->type() == QEvent::Paint && !m_textPainted) {
        m_textPainted = true; // the last line is drawn in the same frame as the others
        QTimer::singleShot(0, this, &StartupScreen::textShown);
    }
    return QWidget::eventFilter(watched, event);
}

void StartupScreen::showText()
{
    for (SplashTextLine *line : {m_name, m_tagline, m_preparing})
        line->showText();
}

bool StartupScreen::isAnimating() const
{
    return m_glowAnimation->state() == QAbstractAnimation::Running;
}

void StartupScreen::setGlow(qreal t)
{
    m_glow = t;
    static_cast<GlowingIcon *>(m_icon)->setGlow(t);
}

void StartupScreen::applyTheme()
{
    const AppTheme &theme = m_themes.theme();
    const AppBrand &brand = theme.brand();
    m_background->setBrand(brand);
    static_cast<GlowingIcon *>(m_icon)->setColors(brand.accent, theme.scheme().surface);
    static_cast<ThinProgressBar *>(m_bar)->setAccent(brand.accent);

    m_name->setText(brand.appName);
    const TextStyle &headline = theme.textStyle(TextRole::headlineSmall);
    QFont nameFont = headline.font;
    nameFont.setWeight(QFont::Medium);
    m_name->setStyle(nameFont, headline.lineHeight, brand.accent);

    const auto style = [&](SplashTextLine *line, TextRole role, QColor color) {
        const TextStyle &text = theme.textStyle(role);
        line->setStyle(text.font, text.lineHeight, color);
    };
    style(m_tagline, TextRole::bodyMedium, theme.scheme().onSurfaceVariant);
    style(m_preparing, TextRole::bodySmall, theme.textStyle(TextRole::bodySmall).color);
}

void StartupScreen::applyMotion()
{
    if (m_motion.reducedMotion()) {
        m_glowAnimation->stop();
        m_barAnimation->stop();
        setGlow(0.5);
        static_cast<ThinProgressBar *>(m_bar)->setPhase(std::nullopt);
        return;
    }
    if (m_glowAnimation->state() != QAbstractAnimation::Running)
        m_glowAnimation->start();
    if (m_barAnimation->state() != QAbstractAnimation::Running)
        m_barAnimation->start();
}

} // namespace kavrel
