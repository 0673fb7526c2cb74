#include "app_velisto.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

#include "comun/aviso.h"
#include "comun/escena.h"
#include "comun/funciones_edicion.h"
#include "comun/navegador.h"
#include "comun/pantalla.h"
#include "comun/registro_fallos.h"
#include "comun/ventana.h"
#include "entorno.h"
#include "l10n/idioma.h"

AppVelisto::AppVelisto(Entorno& entorno, Inicio inicio, QWidget* padre)
    : QMainWindow(padre), entorno_(entorno), idioma_(entorno.ajustes().idioma) {
    setObjectName(QString::fromLatin1(Ventana::kNombre));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        Escena::aplicar(*app, Escena::tema());
    aplicarIdioma();

    auto* alcance = new EntornoScope(entorno_, this);
    navegador_ = new Navegador(alcance);
    alcance->ponerHijo(navegador_);
    setCentralWidget(alcance);
    resize(Ventana::kMarcoDefecto.size());

    if (inicio) {
        Pantalla* primera = nullptr;
        vigilar("pantalla de inicio", [&] { primera = inicio(entorno_); });
        if (primera) navegador_->raiz(primera);
    }
    connect(&entorno_, &Entorno::cambiado, this,
            [this] { vigilar("idioma", [&] { cambioIdioma(); }); });
    connect(&entorno_, &Entorno::avisoUsuario, this,
            [this] { vigilar("avisos", [&] { mostrarAvisos(); }); });
}

AppVelisto::~AppVelisto() = default;

void AppVelisto::aplicarIdioma() {
    const QString codigo = l10n::idiomaPara(idioma_);
    QLocale::setDefault(QLocale(codigo));
    // Qt's own dialogs and controls speak the same language as ours.
    if (traductorQt_) QCoreApplication::removeTranslator(traductorQt_.get());
    traductorQt_ = std::make_unique<QTranslator>();
    if (traductorQt_->load(QStringLiteral("qtbase_") + codigo,
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(traductorQt_.get());
}

void AppVelisto::cambioIdioma() {
    const std::optional<QString> nuevo = entorno_.ajustes().idioma;
    if (nuevo == idioma_) return;  // a settings change that leaves the language alone
    idioma_ = nuevo;
    l10n::ponerIdioma(idioma_);
    aplicarIdioma();
    // Every screen on the stack, those under the top included, re-reads its texts.
    navegador_->retraducirTodo();
}

void AppVelisto::paintEvent(QPaintEvent* e) {
    QMainWindow::paintEvent(e);
    if (pintado_) return;
    pintado_ = true;
    // After the first frame: the title, then whoever waits for it.
    QTimer::singleShot(0, this, [this] {
        Ventana::titulo(funcionesEdicion().nombreApp());
        Q_EMIT primerCuadro();
        listo_ = true;
        vigilar("avisos", [&] { mostrarAvisos(); });
    });
}

void AppVelisto::mostrarAvisos() {
    // Told before the window was up (the settings are read before it is
    // made): kept until the first frame, so that the user sees them.
    if (!listo_ || tras_) return;
    if (Aviso* visible = Aviso::actual(this)) {
        // A screen's own notice runs its time first; replacing it would
        // hide what it said.
        tras_ = true;
        connect(visible, &QObject::destroyed, this, [this] {
            tras_ = false;
            vigilar("avisos", [&] { mostrarAvisos(); });
        });
        return;
    }
    const std::vector<QString> textos = entorno_.tomarAvisos();
    if (textos.empty()) return;
    QStringList lineas;
    for (const QString& t : textos) lineas << t;
    Aviso::mostrar(this, lineas.join(QLatin1Char('\n')),
                   Aviso::kDuracionMs * static_cast<int>(textos.size()));
}

void AppVelisto::closeEvent(QCloseEvent* e) {
    if (entorno_.cerrado()) {
        e->accept();
        return;
    }
    // The window stays until the environment has closed (upload queue, TV
    // server, processing service, engine), then closes for good.
    e->ignore();
    if (cerrando_ || preguntando_) return;
    // Work the close would lose is asked about first, as going back asks
    // (the lyrics editor's leave question). The answer may come after a
    // dialog, so this request is refused and the shut-down starts from the
    // answer; no answer to let it go keeps the application open.
    preguntando_ = true;
    QPointer<AppVelisto> yo(this);
    const bool preguntado = vigilar("cierre: preguntas", [&] {
        Ventana::pedirCierre([yo](bool cerrar) {
            if (!yo) return;
            yo->preguntando_ = false;
            if (cerrar) yo->cerrarEntorno();
        });
    });
    // A question that failed must not keep the window from ever closing.
    if (!preguntado && !cerrando_) {
        preguntando_ = false;
        cerrarEntorno();
    }
}

void AppVelisto::cerrarEntorno() {
    if (cerrando_) return;
    cerrando_ = true;
    // The continuation can run at once, inside this very close request,
    // where a second close would be swallowed: close again from the loop.
    entorno_.cerrar().then(
        this, [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); });
}
