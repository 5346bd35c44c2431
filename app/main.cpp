#include "app/TForm1.h"

#include <QApplication>

// The program: the application object, the single main window and the event loop.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TForm1 form;
    form.show();
    return app.exec();
}
