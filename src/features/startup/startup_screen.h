#pragma once

#include <QWidget>

class QVariantAnimation;

namespace kavrel {

class AppMotion;
class BrandBackground;
class SplashTextLine;
class ThemeController;

/// The splash shown while the saved session is checked: the application icon in a softly
/// glowing disc, the skin's name, the tagline and a small running progress bar, over the skin's
/// background. It reads only the active skin. With reduced motion the glow stands at half strength
/// and the bar shows half full. The first frame carries everything but the text, which comes with
/// the next one in space kept for it: the font system starts in between.
class StartupScreen final : public QWidget
{
    Q_OBJECT

public:
    StartupScreen(const ThemeController &themes, const AppMotion &motion, QWidget *parent = nullptr);
    ~StartupScreen() override;
    Q_DISABLE_COPY_MOVE(StartupScreen)

    /// The glow value t, from 0 to 1.
    [[nodiscard]] qreal glow() const { return m_glow; }
    [[nodiscard]] bool isAnimating() const;

Q_SIGNALS:
    /// The splash has been painted for the first time: slow work may begin.
    void firstPainted();
    /// The text has been painted too: the splash is complete.
    void textShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTheme();
    void applyMotion();
    void setGlow(qreal t);
    void showText();

    const ThemeController &m_themes;
    const AppMotion &m_motion;
    BrandBackground *m_background;
    QWidget *m_icon;
    SplashTextLine *m_name;
    SplashTextLine *m_tagline;
    QWidget *m_bar;
    SplashTextLine *m_preparing;
    QVariantAnimation *m_glowAnimation;
    QVariantAnimation *m_barAnimation;
    qreal m_glow = 0.5;
    bool m_painted = false;
    bool m_textPainted = false;
};

} // namespace kavrel
