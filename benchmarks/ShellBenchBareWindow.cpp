// The launch benchmark's peer: the barest Qt Widgets program with a main
// window ("Bare Window") holding a red label, started like the real program.
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare Window"));
    auto *label = new QLabel(&window);
    label->setAutoFillBackground(true);
    label->setStyleSheet(QStringLiteral("background: #ff0000;"));
    window.setCentralWidget(label);
    window.resize(400, 300);
    window.show();
    return app.exec();
}
