// The yardstick of the second-start bench: a bare Qt program that shows one
// window and runs until it is ended.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    QWidget Window;
    Window.setWindowTitle(QStringLiteral("Bare window"));
    Window.resize(400, 40);
    Window.show();
    return App.exec();
}
