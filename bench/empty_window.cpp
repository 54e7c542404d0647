// Baseline for the start-up benchmark: the smallest Qt Widgets program, which reports its first
// paint on standard output exactly as Kavrel does.

#include <QApplication>
#include <QWidget>

#include <cstdio>

namespace {

class EmptyWindow final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_painted) {
            m_painted = true;
            std::puts("first-paint");
            std::fflush(stdout);
        }
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    EmptyWindow window;
    window.resize(1280, 820);
    window.show();
    return application.exec();
}
