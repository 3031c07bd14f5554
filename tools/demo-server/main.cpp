// The demo tenant server: demo-server --port N --data DIR
#include "DemoCatalogue.h"
#include "DemoServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {
// A signal handler receives only the signal number, so this pointer is how onSignal reaches the
// server, which lives on main's stack. It stays null until main has passed its port checks and any
// TLS start.
DemoServer *running = nullptr;
void onSignal(int)
{
    if (running)
        running->stop();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("demo-server"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Demo tenant server on loopback"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on."), QStringLiteral("N"),
                                  QStringLiteral("8765"));
    QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Folder of the sample library."),
                                  QStringLiteral("DIR"));
    parser.addOption(portOption);
    QCommandLineOption productsOption(QStringLiteral("products"), QStringLiteral("Size of the product catalogue."),
                                      QStringLiteral("N"));
    QCommandLineOption assignOption(QStringLiteral("assign-to"),
                                    QStringLiteral("Give this demo user every product of the catalogue."),
                                    QStringLiteral("USER"));
    QCommandLineOption tlsPortOption(QStringLiteral("tls-port"),
                                     QStringLiteral("Also listen with TLS (a self-signed certificate) on this port."),
                                     QStringLiteral("N"));
    parser.addOption(dataOption);
    parser.addOption(productsOption);
    parser.addOption(assignOption);
    parser.addOption(tlsPortOption);
    // Ends the process itself for --help or an unknown option, so the code below runs only with
    // options that parsed.
    parser.process(app);

    bool ok = false;
    // Without --port the text is the option's default, "8765". "abc" clears ok, while "0" and
    // "65536" parse but fail the range test; each of them exits with code 2.
    const int port = parser.value(portOption).toInt(&ok);
    if (!ok || port <= 0 || port > 65535) {
        std::fprintf(stderr, "demo-server: invalid port\n");
        return 2;
    }
    DemoServer server(parser.value(dataOption));
    // Runs before any listener starts, so the first request already sees the chosen size.
    // --assign-to is read only here and so takes effect only together with --products.
    if (parser.isSet(productsOption))
        DemoCatalogue::setSize(server, parser.value(productsOption).toInt(), parser.value(assignOption));
    if (parser.isSet(tlsPortOption)) {
        const int tlsPort = parser.value(tlsPortOption).toInt(&ok);
        // The order matters: startTls is reached only with a parsed port in range, and its result
        // 0 counts as a failure.
        if (!ok || tlsPort <= 0 || tlsPort > 65535 || server.startTls(tlsPort) == 0) {
            std::fprintf(stderr, "demo-server: cannot listen with TLS on that port\n");
            return 2;
        }
        std::printf("demo-server listening on https://127.0.0.1:%d (self-signed)\n", tlsPort);
    }
    // Set before the handlers are installed, so a signal that reaches onSignal finds the server.
    running = &server;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("demo-server listening on http://127.0.0.1:%d\n", port);
    // Output to a pipe or file is normally buffered in full; without the flush, a program waiting
    // for these lines might not see them while the next call blocks.
    std::fflush(stdout);
    server.listenBlocking(port);
    return 0;
}
