// The other window of the end-to-end tests: a text field that writes what it receives to a file
// at once, so that a test can tell which keys went to it instead of to the launcher.
// Usage: kv_key_recorder <file>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QPlainTextEdit edit;
    edit.setWindowTitle(QStringLiteral("kv key recorder"));
    edit.resize(400, 200);
    QObject::connect(&edit, &QPlainTextEdit::textChanged, [&edit, path] {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(edit.toPlainText().toUtf8());
    });
    edit.show();
    return app.exec();
}
