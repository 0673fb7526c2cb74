/*
 * Runs a music quiz for one or more players, in which they guess a song or complete a line of
 * lyrics. The phase `fase_` decides which view is shown, and `reconstruir()` empties the column
 * and builds that view again after each change. `empezar()` makes a new scoreboard, `siguiente()`
 * draws and plays a question, `responder()` scores it and plays the solution, and `siguiente()`
 * goes on until the turns or the questions run out. Sound comes from an engine that a timer polls
 * to stop each stretch at its end; that timer's pointer also tells the views whether something is
 * playing.
 */
#include "pantallas/juegos/pantalla_juegos.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <random>

#include "comun/aviso.h"
#include "comun/barra_superior.h"
#include "comun/boton_escena.h"
#include "comun/errores.h"
#include "comun/escena.h"
#include "comun/formulario.h"
#include "comun/iconos.h"
#include "comun/marco_desplazable.h"
#include "comun/registro_fallos.h"
#include "entorno.h"
#include "juegos/palabras_juego.h"
#include "l10n/idioma.h"
#include "pantallas/elementos_tarjeta.h"

using namespace elementos_tarjeta;

namespace {

// Questions for each player, not for the whole game: 5 with three players makes 15 turns.
constexpr int kOpcionesPreguntas[] = {3, 5, 8, 10};
constexpr double kAntesLinea = 8.0;     // a lyrics question plays up to its line
constexpr double kSolucionAntes = 0.3;  // the answer replays the line itself
constexpr double kSolucionDespues = 0.8;
const QColor kBien(0x3E, 0xE6, 0xB5);
const QColor kMal(0xFF, 0x4F, 0x7B);

// The opacity goes from 0 to 1 and is written as a whole number up to 255, truncated: 0.35 becomes
// 89.
QString rgba(QColor c, double opacidad) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(static_cast<int>(opacidad * 255));
}

}  // namespace

// Only the frame and an empty column are made here. The content comes from `reconstruir()`, for
// instance when the screen becomes active, so a return to the screen redraws the phase it was left
// in without starting the sound again.
PantallaJuegos::PantallaJuegos(QWidget* padre)
    : Pantalla(padre),
      reloj_(std::make_unique<CronometroReal>()),
      aleatorio_(std::random_device{}()) {
    setObjectName(QStringLiteral("pantallaJuegos"));
    // The list starts with one player and the set-up never lets it become empty, which matters
    // because turns are shared out with a modulo by the number of players.
    nombres_ << l10n::tr().jugador1();

    const MarcoDesplazable marco =
        montarMarcoDesplazable(this, QStringLiteral("barraJuegos"), QStringLiteral("cuerpoJuegos"));
    titulo_ = marco.barra->titulo();
    cuerpo_ = marco.cuerpo;
    capa_ = new QVBoxLayout(cuerpo_);
    capa_->setContentsMargins(24, 16, 24, 24);
    capa_->setSpacing(12);

    connect(this, &Pantalla::activaCambio, this, [this](bool activa) {
        vigilar("juegos.activa", [&] {
            if (activa)
                reconstruir();
            else
                parar();  // leaving: no stretch keeps playing under another screen
        });
    });
}

// The engine can outlive this screen, so a stretch still playing has to be paused here.
PantallaJuegos::~PantallaJuegos() {
    vigilar("juegos.cerrar", [&] { parar(); });
}

void PantallaJuegos::alEncontrarEntorno(Entorno& e) {
    entorno_ = &e;
    connect(&e, &Entorno::cerrando, this, [this] { vigilar("juegos.cerrando", [&] { parar(); }); });
    connect(&e, &Entorno::cambiado, this,
            [this] { vigilar("juegos.reconstruir", [&] { reconstruir(); }); });
}

// A source set in `fuenteMotor_` goes before the environment's engine. This may throw, and may
// create the engine, so `parar()` checks that one exists before it calls here.
MotorNucleo& PantallaJuegos::motor() {
    if (fuenteMotor_) return fuenteMotor_();
    Entorno* e = entorno();
    if (!e) throw std::logic_error("games screen outside an environment");
    return e->nucleo();  // ErrorNucleo when no engine can be made
}

// Ends the current stretch. The pointer is cleared first, so `tocando()` is already false whether
// or not the engine can be paused.
void PantallaJuegos::parar() {
    if (temporizador_) temporizador_->deleteLater();
    temporizador_ = nullptr;
    // An engine that was never made has nothing playing.
    if (!fuenteMotor_ && !(entorno_ && entorno_->nucleoCreado())) return;
    // A failed pause is only logged, so callers such as `siguiente()` and `cambiarJuego()` still
    // complete their change of phase.
    try {
        motor().pausar();
    } catch (const std::exception& e) {
        registrarFallo("juegos.parar", e.what());
    }
}

bool PantallaJuegos::tocando() const {
    return temporizador_ != nullptr;
}

// Reads the library on the first call; afterwards `fichas_` is set and the call returns at once.
// Both lists exist from then on, perhaps empty, which is why the callers can dereference them
// without a check.
void PantallaJuegos::cargarCanciones() {
    if (fichas_) return;
    canciones_.emplace();
    fichas_.emplace();
    Entorno* e = entorno();
    if (!e) return;
    try {
        for (Cancion& c : e->canciones()) {
            const QString id = c.id();
            // Ids stay unique in the list: a later song with the same id takes the place of the
            // earlier one. Songs a, b, a end as two entries, with the second a in first position.
            auto igual = std::find_if(canciones_->begin(), canciones_->end(),
                                      [&](const Cancion& o) { return o.id() == id; });
            if (igual != canciones_->end())
                *igual = std::move(c);
            else
                canciones_->push_back(std::move(c));
        }
    } catch (const std::exception& ex) {
        // An unreadable library offers no songs: the set-up says so.
        registrarFallo("juegos.canciones", ex.what());
    }
    // A song that yields no game card is left out, so `fichas_` can be shorter than `canciones_`.
    // Questions are drawn from the cards, while `tocar()` looks up the full song by its id.
    for (const Cancion& c : *canciones_)
        if (std::optional<FichaJuego> f = fichaJuego(c)) fichas_->push_back(std::move(*f));
}

QString PantallaJuegos::tituloJuego() const {
    return juego_ == Juego::cancion ? l10n::tr().adivinaCancion() : l10n::tr().completaLetra();
}

void PantallaJuegos::retraducir() {
    reconstruir();
}

// Builds the whole view from the state, so callers must change the phase, the question and the
// sound first and call this last.
void PantallaJuegos::reconstruir() {
    vigilar("juegos.reconstruir", [&] {
        if (!navegador()) return;
        titulo_->setText(fase_ == Fase::preparar ? l10n::tr().juegos() : tituloJuego());
        // One layout serves all the views, so the old content has to go before the next view adds
        // its own.
        vaciar(capa_);
        switch (fase_) {
            case Fase::preparar:
                vistaPreparar();
                break;
            case Fase::pregunta:
            case Fase::respuesta:
                vistaPregunta();
                break;
            case Fase::fin:
                vistaFinal();
                break;
        }
    });
}

void PantallaJuegos::elegirJuego(Juego juego) {
    juego_ = juego;
    reconstruir();
}

// Starts a game with the current players, game and number of questions. It serves both the set-up
// and the replay button of the final view, so everything left from an earlier game is reset here.
void PantallaJuegos::empezar() {
    QStringList nombres;
    for (qsizetype i = 0; i < nombres_.size(); ++i) {
        const QString n = nombres_[i].trimmed();
        // A blank name becomes the numbered default only in the scoreboard; the list edited in the
        // set-up stays as typed. The second of two players with a name of spaces plays as player
        // 2.
        nombres << (n.isEmpty() ? l10n::tr().jugador(static_cast<int>(i + 1)) : n);
    }
    marcador_.emplace(nombres);
    usadas_.clear();
    ultimosPuntos_ = 0;
    siguiente();
}

// Moves to the next question or to the final view. It does nothing until `empezar()` has made a
// scoreboard.
void PantallaJuegos::siguiente() {
    if (!marcador_) return;
    cargarCanciones();
    // With 5 questions and 3 players the total is 15: turns 0 to 14 ask a question, and turn 15
    // leads to the final view.
    const int total = preguntas_ * static_cast<int>(marcador_->jugadores().size());
    if (marcador_->turno() >= total) {
        parar();
        fase_ = Fase::fin;
        reconstruir();
        return;
    }
    // Both are cleared so that at most one is set. Later code takes a missing song question to
    // mean that the lyrics one is there.
    preguntaCancion_.reset();
    preguntaLetra_.reset();
    bool hay = false;
    if (juego_ == Juego::cancion) {
        preguntaCancion_ = adivinaCancion(*fichas_, aleatorio_, usadas_);
        if (preguntaCancion_) usadas_.insert(preguntaCancion_->ficha.id);
        hay = preguntaCancion_.has_value();
    } else {
        preguntaLetra_ = completaLetra(*fichas_, aleatorio_, usadas_);
        // The mark joins the song's id and the line's start, so it is the line that counts as
        // used, not the whole song.
        if (preguntaLetra_)
            usadas_.insert(etiquetaLinea(preguntaLetra_->ficha.id, preguntaLetra_->linea.inicio));
        hay = preguntaLetra_.has_value();
    }
    if (!hay) {
        // Nothing more to ask: the ranking of what was reached.
        fase_ = Fase::fin;
        reconstruir();
        return;
    }
    // Forgets the previous answer, whose option number would mean nothing among the new options.
    elegida_.reset();
    fase_ = Fase::pregunta;
    // The answer time includes loading the song's stems.
    reloj_->iniciar();
    // The sound starts before the redraw because the view asks `tocando()` which label the listen
    // button gets.
    tocarPregunta();
    reconstruir();
}

// Plays the stretch of the open question, both the first time and on a repeat. The song game plays
// without the voice, since the sung words could give the title away.
void PantallaJuegos::tocarPregunta() {
    if (preguntaCancion_) {
        tocar(preguntaCancion_->ficha.id, false, preguntaCancion_->inicio, preguntaCancion_->fin);
    } else if (preguntaLetra_) {
        // The stretch stops where the missing line begins. A line at 42.5 s plays from 34.5 to
        // 42.5; one at 5 s would start at -3, so it starts at 0.
        const double inicio = preguntaLetra_->linea.inicio;
        tocar(preguntaLetra_->ficha.id, true, std::max(0.0, inicio - kAntesLinea), inicio);
    }
}

// Plays one song from `desde` to `hasta`, in seconds, loading its tracks only when the song
// changes. Track 0 is the instrumental, 1 the voice and 2 the backing vocals. An id that is not in
// the list leaves the engine untouched.
void PantallaJuegos::tocar(const QString& id, bool conVoz, double desde, double hasta) {
    try {
        const Cancion* cancion = nullptr;
        if (canciones_)
            for (const Cancion& c : *canciones_)
                if (c.id() == id) cancion = &c;
        if (!cancion) return;
        MotorNucleo& m = motor();
        m.pausar();
        // The answer usually replays the song of its question, so this check saves loading the
        // same files twice.
        if (cargada_ != id) {
            // A failed load leaves no song recorded as loaded.
            cargada_.reset();
            m.cargarPista(0, cancion->ruta(QStringLiteral("instrumental.opus")));
            m.cargarPista(1, cancion->ruta(QStringLiteral("voz.opus")));
            // Not every song has backing vocals. Closing the track keeps those of the previous
            // song from sounding over this one.
            if (cancion->tieneCoros())
                m.cargarPista(2, cancion->ruta(QStringLiteral("coros.opus")));
            else
                m.cerrarPista(2);
            m.tono(0);
            m.tempo(1);
            cargada_ = id;
        }
        // Voice and backing vocals go on or off together. The gains are set on each call because
        // the same loaded song plays first without them and then with them.
        const double voz = conVoz ? 1.0 : 0.0;
        m.ganancia(0, 1.0);
        m.ganancia(2, voz);
        m.ganancia(1, voz);
        m.buscar(desde);
        // Set before the timer runs, as `tic()` compares the position with it.
        hasta_ = hasta;
        m.reproducir();
        if (temporizador_) temporizador_->deleteLater();
        temporizador_ = new QTimer(this);
        temporizador_->setInterval(kPeriodoMs);
        connect(temporizador_, &QTimer::timeout, this,
                [this] { vigilar("juegos.tic", [&] { tic(); }); });
        temporizador_->start();
    } catch (const std::exception& e) {
        // The failure ends here with a notice, so `siguiente()` and `responder()` still redraw and
        // the question can be answered without sound.
        Aviso::mostrar(this, l10n::tr().noPudoReproducir(textoFallo(e)));
    }
}

// Polls the engine while a stretch plays. The end is only noticed at a tick, so the sound may run
// past `hasta_` by about one timer period.
void PantallaJuegos::tic() {
    MotorNucleo& m = motor();
    // The stretch is also over when the engine has stopped by itself, for instance at the end of
    // the song before `hasta_` is reached.
    if (m.posicion() < hasta_ && m.reproduciendo()) return;
    // This runs inside the timer's own signal, so the timer is deleted later, from the event loop,
    // and not on the spot.
    if (temporizador_) temporizador_->deleteLater();
    temporizador_ = nullptr;
    m.pausar();
    // The redraw turns the label from playing back to listen again. It comes after the pointer is
    // cleared, or the view would still find a stretch playing.
    if (activa()) reconstruir();
}

// Scores the answer, then shows and plays the solution.
void PantallaJuegos::responder(int opcion) {
    // The option buttons stay on screen after an answer, so further clicks arrive here and must
    // not score again.
    if (fase_ != Fase::pregunta || !marcador_) return;
    reloj_->parar();
    const int correcta = preguntaCancion_ ? preguntaCancion_->correcta : preguntaLetra_->correcta;
    // The player is noted before scoring, because the scoreboard then moves on to the next one.
    // The points won are the difference: 120 before and 200 after gives 80.
    const int quien = marcador_->jugadorActual();
    const int antes = marcador_->puntos()[quien];
    marcador_->responder(opcion == correcta, reloj_->transcurrido());
    ultimosPuntos_ = marcador_->puntos()[quien] - antes;
    elegida_ = opcion;
    fase_ = Fase::respuesta;
    if (preguntaCancion_) {
        tocar(preguntaCancion_->ficha.id, true, preguntaCancion_->inicio, preguntaCancion_->fin);
    } else {
        const LineaJuego& l = preguntaLetra_->linea;
        // A line from 42.5 to 45.0 s is replayed from 42.2 to 45.8, so that neither its first nor
        // its last word is cut.
        tocar(preguntaLetra_->ficha.id, true, l.inicio - kSolucionAntes, l.fin + kSolucionDespues);
    }
    reconstruir();
}

// Back to the set-up. The names, the chosen game and the number of questions are kept, and the old
// scoreboard stays until `empezar()` replaces it.
void PantallaJuegos::cambiarJuego() {
    parar();
    fase_ = Fase::preparar;
    reconstruir();
}

// Whose question is on screen. Answering has already advanced the turn, so one is taken off in the
// answer phase. With 3 players the fourth question has turn 3, and 3 % 3 = 0 is the first player;
// once answered the turn is 4, and 4 - 1 gives the same player. Needs a scoreboard.
int PantallaJuegos::jugadorDeLaPregunta() const {
    const int turno = marcador_->turno() - (fase_ == Fase::respuesta ? 1 : 0);
    return turno % static_cast<int>(marcador_->jugadores().size());
}

// ---------------------------------------------------------------------------
// Views

void PantallaJuegos::vistaPreparar() {
    // The end of this view depends on how many cards there are, so the library has to be read
    // first.
    cargarCanciones();
    const auto& t = l10n::tr();

    auto* segmentos = new QWidget(cuerpo_);
    auto* hs = new QHBoxLayout(segmentos);
    hs->setContentsMargins(0, 0, 0, 0);
    hs->setSpacing(0);
    auto* grupo = new QButtonGroup(segmentos);
    const struct {
        Juego juego;
        iconos::Forma icono;
        QString texto;
        const char* nombre;
    } juegos[] = {
        {Juego::cancion, iconos::Forma::musica, t.adivinaCancion(), "juegoCancion"},
        {Juego::letra, iconos::Forma::texto, t.completaLetra(), "juegoLetra"},
    };
    // The chosen game has the plain style and the other one an outline. Styles and rules text are
    // set only while building, which is why `elegirJuego()` redraws the view.
    for (const auto& j : juegos) {
        auto* b = new QPushButton(iconos::icono(j.icono, 18), doblarAmpersand(j.texto), segmentos);
        b->setObjectName(QLatin1String(j.nombre));
        b->setCheckable(true);
        b->setChecked(juego_ == j.juego);
        b->setProperty("variante", juego_ == j.juego ? QString() : QStringLiteral("contorno"));
        grupo->addButton(b);
        // Copied, because `j` refers to a local array that is gone by the time of the click.
        const Juego cual = j.juego;
        connect(b, &QPushButton::clicked, this,
                [this, cual] { vigilar("juegos.elegir", [&] { elegirJuego(cual); }); });
        hs->addWidget(b, 1);
    }
    capa_->addWidget(segmentos);

    QLabel* reglas = texto(Escena::RolTexto::cuerpoGrande, cuerpo_, Escena::color::sobreVariante);
    reglas->setObjectName(QStringLiteral("reglas"));
    reglas->setText(juego_ == Juego::cancion ? t.suenaTrozoSinVozCancion()
                                             : t.suenaCancionHastaLineaLetra());
    capa_->addWidget(reglas);

    capa_->addSpacing(8);
    capa_->addWidget(encabezado(t.jugadores(), cuerpo_));
    for (qsizetype i = 0; i < nombres_.size(); ++i) {
        auto* fila = new QWidget(cuerpo_);
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 0, 0, 0);
        QLabel* etiqueta = texto(Escena::RolTexto::cuerpoMedio, fila, Escena::color::sobreVariante);
        etiqueta->setText(t.jugador(static_cast<int>(i + 1)));
        etiqueta->setWordWrap(false);
        etiqueta->setMinimumWidth(90);
        auto* campo = new QLineEdit(fila);
        campo->setObjectName(QStringLiteral("nombre%1").arg(i + 1));
        campo->setMaxLength(kLargoNombre);
        campo->setText(nombres_[i]);
        // Typing updates the list without a redraw, which would replace the field under the
        // cursor. The index is checked because the list may have become shorter since the field
        // was made.
        connect(campo, &QLineEdit::textChanged, this, [this, i](const QString& s) {
            if (i < nombres_.size()) nombres_[i] = s;
        });
        h->addWidget(etiqueta);
        h->addWidget(campo, 1);
        // The last player cannot be removed. The click checks the size again, and the redraw gives
        // the remaining rows new numbers and indices.
        if (nombres_.size() >= 2) {
            auto* quitar = new QToolButton(fila);
            quitar->setObjectName(QStringLiteral("quitar%1").arg(i + 1));
            quitar->setIcon(iconos::icono(iconos::Forma::cruz, 20));
            // Qt may read a tooltip as rich text, so the translated text is escaped.
            quitar->setToolTip(t.quitar().toHtmlEscaped());
            connect(quitar, &QToolButton::clicked, this, [this, i] {
                vigilar("juegos.quitar", [&] {
                    if (nombres_.size() >= 2 && i < nombres_.size()) nombres_.removeAt(i);
                    reconstruir();
                });
            });
            h->addWidget(quitar);
        }
        capa_->addWidget(fila);
    }
    if (nombres_.size() < kMaxJugadores) {
        auto* anadir = new QPushButton(iconos::icono(iconos::Forma::anadirPersona, 18),
                                       doblarAmpersand(t.anadirJugador()), cuerpo_);
        anadir->setObjectName(QStringLiteral("anadirJugador"));
        anadir->setProperty("variante", QStringLiteral("texto"));
        connect(anadir, &QPushButton::clicked, this, [this] {
            vigilar("juegos.anadir", [&] {
                // Checked again at the click, so the limit holds even if the button is pressed
                // before the view has been replaced.
                if (nombres_.size() < kMaxJugadores)
                    nombres_ << l10n::tr().jugador(static_cast<int>(nombres_.size() + 1));
                reconstruir();
            });
        });
        capa_->addWidget(anadir, 0, Qt::AlignLeft);
    }

    auto* filaPreguntas = new QHBoxLayout;
    QLabel* etiqueta = texto(Escena::RolTexto::cuerpoGrande, cuerpo_);
    etiqueta->setText(t.preguntasJugador());
    // The theme's drop-down list, not the platform's grey box.
    QComboBox* lista = formulario::lista();
    lista->setParent(cuerpo_);
    lista->setObjectName(QStringLiteral("preguntas"));
    for (int n : kOpcionesPreguntas) {
        lista->addItem(QString::number(n), n);
        if (n == preguntas_) lista->setCurrentIndex(lista->count() - 1);
    }
    // `activated` comes only from the user's choice, not from setting the index in code. The value
    // is read from the item's data, so it does not depend on the text shown.
    connect(lista, &QComboBox::activated, this,
            [this, lista](int i) { preguntas_ = lista->itemData(i).toInt(); });
    filaPreguntas->addWidget(etiqueta);
    filaPreguntas->addStretch();
    filaPreguntas->addWidget(lista);
    capa_->addLayout(filaPreguntas);

    capa_->addSpacing(8);
    // The count is of playable cards, not of songs in the library: ten songs with a single card
    // still show the notice in place of the start button.
    if (fichas_->size() >= 2) {
        auto* boton = new BotonEscena(iconos::icono(iconos::Forma::reproducir, 22), t.empezar2(),
                                      true, cuerpo_);
        boton->setObjectName(QStringLiteral("empezar"));
        connect(boton, &QAbstractButton::clicked, this,
                [this] { vigilar("juegos.empezar", [&] { empezar(); }); });
        capa_->addWidget(boton, 0, Qt::AlignHCenter);
    } else {
        QLabel* falta =
            texto(Escena::RolTexto::cuerpoGrande, cuerpo_, Escena::color::sobreVariante);
        falta->setObjectName(QStringLiteral("faltanCanciones"));
        falta->setAlignment(Qt::AlignCenter);
        falta->setText(t.hacenFaltaMenos2Canciones());
        capa_->addWidget(falta);
    }
    capa_->addStretch();
}

// Draws the open question and its answer with the same layout. It needs a scoreboard and exactly
// one of the two questions, which `siguiente()` ensures before it sets the phase.
void PantallaJuegos::vistaPregunta() {
    const auto& t = l10n::tr();
    const bool abierta = fase_ == Fase::pregunta;
    const int n = static_cast<int>(marcador_->jugadores().size());
    const int quien = jugadorDeLaPregunta();
    // The number stays the same in both phases: the fourth question has turn 3 while open, 3 + 1 =
    // 4, and turn 4 once answered, 4 - 1 + 1 = 4.
    const int numero = marcador_->turno() - (abierta ? 0 : 1) + 1;

    QLabel* turno = texto(Escena::RolTexto::tituloMedio, cuerpo_, Escena::color::sobreVariante);
    turno->setObjectName(QStringLiteral("turno"));
    turno->setAlignment(Qt::AlignCenter);
    turno->setText(t.turnoPregunta(marcador_->jugadores()[quien], numero, preguntas_ * n));
    capa_->addWidget(turno);
    capa_->addSpacing(12);

    QStringList opciones;
    int correcta = 0;
    if (preguntaCancion_) {
        QLabel* enunciado = texto(Escena::RolTexto::titularMedio, cuerpo_);
        enunciado->setObjectName(QStringLiteral("enunciado"));
        enunciado->setAlignment(Qt::AlignCenter);
        // The heading gives the song's title only once the question has been answered.
        enunciado->setText(abierta ? t.cancionEs() : preguntaCancion_->ficha.titulo);
        capa_->addWidget(enunciado);
        for (const FichaJuego& f : preguntaCancion_->opciones) opciones << f.titulo;
        correcta = preguntaCancion_->correcta;
    } else {
        // Three plain-text pieces: the words are outside text.
        auto* linea = new QWidget(cuerpo_);
        linea->setObjectName(QStringLiteral("lineaLetra"));
        auto* h = new QHBoxLayout(linea);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        const QFont grande = Escena::estilo(Escena::RolTexto::titularPequeno).fuente;
        auto pieza = [&](const QString& s, const char* nombre) {
            QLabel* l = texto(Escena::RolTexto::titularPequeno, linea);
            l->setObjectName(QLatin1String(nombre));
            // Each piece keeps to one line, since wrapping them separately would break up the
            // sentence they form side by side.
            l->setWordWrap(false);
            l->setText(s);
            return l;
        };
        const QString antes = preguntaLetra_->antes();
        const QString despues = preguntaLetra_->despues();
        // The gap shows underscores while the question is open and then the right word. The space
        // before it is left out when the line begins with the gap, so the text does not start with
        // a blank.
        QLabel* hueco = pieza((antes.isEmpty() ? QString() : QStringLiteral(" ")) +
                                  (abierta ? QStringLiteral("_____")
                                           : preguntaLetra_->opciones[preguntaLetra_->correcta]) +
                                  QStringLiteral(" "),
                              "hueco");
        QFont negrita = grande;
        negrita.setWeight(QFont::Bold);
        hueco->setFont(negrita);
        hueco->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                 .arg(QColor::fromRgba(Escena::color::primario).name()));
        h->addStretch();
        h->addWidget(pieza(antes, "antes"));
        h->addWidget(hueco);
        h->addWidget(pieza(despues, "despues"));
        h->addStretch();
        capa_->addWidget(linea);
        QLabel* cancion =
            texto(Escena::RolTexto::cuerpoMedio, cuerpo_, Escena::color::sobreVariante);
        cancion->setObjectName(QStringLiteral("tituloCancion"));
        cancion->setAlignment(Qt::AlignCenter);
        cancion->setText(preguntaLetra_->ficha.titulo);
        capa_->addWidget(cancion);
        opciones = preguntaLetra_->opciones;
        correcta = preguntaLetra_->correcta;
    }

    const bool suena = tocando();
    auto* repetir =
        new QPushButton(iconos::icono(suena ? iconos::Forma::onda : iconos::Forma::repetir, 18),
                        doblarAmpersand(suena ? t.sonando() : t.volverEscuchar()), cuerpo_);
    repetir->setObjectName(QStringLiteral("repetir"));
    repetir->setProperty("variante", QStringLiteral("texto"));
    connect(repetir, &QPushButton::clicked, this, [this] {
        vigilar("juegos.repetir", [&] {
            // The button remains after the answer but no longer does anything, so the question's
            // stretch cannot replace the solution.
            if (fase_ != Fase::pregunta) return;
            tocarPregunta();  // the stopwatch keeps running
            reconstruir();
        });
    });
    capa_->addWidget(repetir, 0, Qt::AlignHCenter);

    for (qsizetype i = 0; i < opciones.size(); ++i) {
        auto* b = new QPushButton(doblarAmpersand(opciones[i]), cuerpo_);
        b->setObjectName(QStringLiteral("opcion%1").arg(i));
        b->setProperty("variante", QStringLiteral("elevado"));
        b->setMinimumHeight(56);
        if (!abierta) {
            // The right option gets `kBien` whatever was chosen, and a wrong choice also gets
            // `kMal`. A right choice therefore leaves one tinted button, a wrong one two.
            std::optional<QColor> tinte;
            if (i == correcta)
                tinte = kBien;
            else if (elegida_ && i == *elegida_)
                tinte = kMal;
            if (tinte)
                b->setStyleSheet(
                    QStringLiteral("QPushButton { background: %1; }").arg(rgba(*tinte, 0.35)));
        }
        const int opcion = static_cast<int>(i);
        connect(b, &QPushButton::clicked, this,
                [this, opcion] { vigilar("juegos.responder", [&] { responder(opcion); }); });
        capa_->addWidget(b);
    }

    if (!abierta) {
        QLabel* resultado = texto(Escena::RolTexto::tituloGrande, cuerpo_);
        resultado->setObjectName(QStringLiteral("resultado"));
        resultado->setAlignment(Qt::AlignCenter);
        const bool bien = elegida_ && *elegida_ == correcta;
        resultado->setText(bien ? t.bien(marcador_->jugadores()[quien], ultimosPuntos_)
                                : t.era(opciones.value(correcta)));
        capa_->addWidget(resultado);
        // The turn has already advanced, so this is the same comparison that `siguiente()` makes:
        // after the 15th of 15 answers none are left.
        const bool quedan = marcador_->turno() < preguntas_ * n;
        // The label names the player who comes next, as the scoreboard has moved on. Either way
        // the click calls `siguiente()`, which chooses between a question and the final view.
        auto* seguir = new QPushButton(
            doblarAmpersand(quedan ? t.siguiente(marcador_->jugadores()[marcador_->jugadorActual()])
                                   : t.verResultados()),
            cuerpo_);
        seguir->setObjectName(QStringLiteral("seguir"));
        connect(seguir, &QPushButton::clicked, this,
                [this] { vigilar("juegos.siguiente", [&] { siguiente(); }); });
        capa_->addWidget(seguir, 0, Qt::AlignHCenter);
    }

    capa_->addStretch();
    auto* tabla = new QHBoxLayout;
    tabla->addStretch();
    // The scores follow the order of play, not the ranking, so each player keeps the same place
    // from one question to the next.
    for (int i = 0; i < n; ++i) {
        QLabel* l = texto(Escena::RolTexto::cuerpoMedio, cuerpo_, Escena::color::sobreVariante);
        l->setObjectName(QStringLiteral("marcador%1").arg(i + 1));
        l->setWordWrap(false);
        l->setText(marcador_->jugadores()[i] + QStringLiteral(": ") +
                   QString::number(marcador_->puntos()[i]));
        tabla->addWidget(l);
        tabla->addSpacing(18);
    }
    tabla->addStretch();
    capa_->addLayout(tabla);
}

void PantallaJuegos::vistaFinal() {
    const auto& t = l10n::tr();
    // Without a scoreboard the ranking is empty, and only the two buttons are shown.
    const auto ranking =
        marcador_ ? marcador_->clasificacion() : std::vector<std::pair<QString, int>>{};
    if (!ranking.empty()) {
        QLabel* ganador = texto(Escena::RolTexto::displayPequeno, cuerpo_);
        ganador->setObjectName(QStringLiteral("ganador"));
        ganador->setAlignment(Qt::AlignCenter);
        // A player alone has nobody to beat, so the heading gives the points instead of a winner.
        ganador->setText(ranking.size() == 1 ? t.puntos(ranking[0].second)
                                             : t.gana(ranking[0].first));
        capa_->addWidget(ganador);
        capa_->addSpacing(12);
    }
    for (std::size_t i = 0; i < ranking.size(); ++i) {
        auto* fila = new QFrame(cuerpo_);
        fila->setObjectName(QStringLiteral("fila%1").arg(i + 1));
        fila->setProperty("tarjeta", true);
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(18, 10, 18, 10);
        // The place is simply the position in the list, so players with equal points still get
        // consecutive numbers.
        auto* puesto = new QLabel(QString::number(i + 1), fila);
        puesto->setFont(Escena::cifra(20).fuente);
        puesto->setMinimumWidth(32);
        QLabel* nombre = texto(Escena::RolTexto::tituloMedio, fila);
        nombre->setObjectName(QStringLiteral("nombre"));
        nombre->setText(ranking[i].first);
        auto* puntos = new QLabel(QString::number(ranking[i].second), fila);
        puntos->setObjectName(QStringLiteral("puntos"));
        puntos->setFont(Escena::cifra(20).fuente);
        h->addWidget(puesto);
        h->addWidget(nombre, 1);
        h->addWidget(puntos);
        capa_->addWidget(fila);
    }
    capa_->addSpacing(12);
    auto* botones = new QHBoxLayout;
    // Plays again with the same game, names and number of questions; `empezar()` clears the marks,
    // so questions already used can come up again.
    auto* otra = new QPushButton(
        iconos::icono(iconos::Forma::repetir, 18, QColor::fromRgba(Escena::color::sobrePrimario)),
        doblarAmpersand(t.otraPartida()), cuerpo_);
    otra->setObjectName(QStringLiteral("otraPartida"));
    connect(otra, &QPushButton::clicked, this,
            [this] { vigilar("juegos.otra", [&] { empezar(); }); });
    auto* cambiar = new QPushButton(doblarAmpersand(t.cambiarJuego()), cuerpo_);
    cambiar->setObjectName(QStringLiteral("cambiarJuego"));
    cambiar->setProperty("variante", QStringLiteral("contorno"));
    connect(cambiar, &QPushButton::clicked, this,
            [this] { vigilar("juegos.cambiar", [&] { cambiarJuego(); }); });
    botones->addStretch();
    botones->addWidget(cambiar);
    botones->addWidget(otra);
    botones->addStretch();
    capa_->addLayout(botones);
    capa_->addStretch();
}
