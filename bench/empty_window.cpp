// Baselines for the start-up benchmark, reporting their first paint on standard output exactly as
// Kavrel does:
//
//   kavrel-bench-empty-window                  the smallest Qt Widgets program: an empty window
//   kavrel-bench-empty-window --text FAMILIES  the same window with one line of Chinese text in the
//                                              given comma-separated font families, which is what
//                                              any window pays for the font system before it can
//                                              show Chinese

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

class BaselineWindow final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_painted)
            return;
        m_painted = true;
        // Said once the whole frame, children included, has been drawn.
        QMetaObject::invokeMethod(
            this,
            [] {
                std::puts("first-paint");
                std::fflush(stdout);
            },
            Qt::QueuedConnection);
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    BaselineWindow window;
    window.resize(1280, 820);
    const QStringList arguments = QApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--text")); at > 0 && at + 1 < arguments.size()) {
        auto *layout = new QVBoxLayout(&window);
        auto *label = new QLabel(QStringLiteral("正在准备…"));
        QFont font;
        font.setFamilies(arguments.at(at + 1).split(u','));
        font.setPixelSize(14);
        label->setFont(font);
        layout->addWidget(label, 0, Qt::AlignCenter);
    }
    window.show();
    return application.exec();
}
