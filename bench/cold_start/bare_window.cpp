// The yardstick of the cold-start bench: a bare Qt Widgets window that says
// when it has drawn its first frame, as the dashboard does.

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class BareWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Qt::white);
        if (m_drawn)
            return;
        m_drawn = true;
        QTimer::singleShot(0, this, [] {
            std::fputs("Bare window first frame drawn\n", stdout);
            std::fflush(stdout);
        });
    }

private:
    bool m_drawn = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    BareWindow window;
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    return app.exec();
}
