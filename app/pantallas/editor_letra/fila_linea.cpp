/*
 * Draws one lyrics row and reports what the user does with it, without changing the line itself.
 * Clicks and taps leave as signals, and the owner answers by calling mostrar, permitir and
 * resaltar with the new state. The full text is kept apart from its label, which holds only the
 * part that fits, so a resize can cut it again from the whole. The highlight is a colour that an
 * animation moves and paintEvent draws behind the child widgets.
 */
#include "pantallas/editor_letra/fila_linea.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVariantAnimation>
#include <algorithm>

#include "comun/escena.h"
#include "comun/iconos.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "paquete/linea.h"

namespace {

QToolButton* boton(QWidget* padre, iconos::Forma icono, const char* nombre) {
    auto* b = new QToolButton(padre);
    b->setObjectName(QLatin1String(nombre));
    b->setIcon(iconos::icono(icono, 20, QColor::fromRgba(Escena::color::sobreVariante)));
    b->setIconSize({20, 20});
    b->setFixedSize(32, 32);
    return b;
}

}  // namespace

FilaLinea::FilaLinea(QWidget* padre) : QWidget(padre) {
    setObjectName(QStringLiteral("filaLinea"));
    setCursor(Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 2, 8, 2);
    h->setSpacing(8);
    inicio_ = new QLabel(this);
    inicio_->setTextFormat(Qt::PlainText);
    // A fixed width makes the texts of all rows begin at the same x, whatever digits the time has.
    inicio_->setFixedWidth(48);
    const Escena::EstiloTexto cifra =
        Escena::cifra(13, QColor::fromRgba(Escena::color::sobreVariante), 500);
    inicio_->setFont(cifra.fuente);
    inicio_->setStyleSheet(QStringLiteral("color: %1;").arg(cifra.color->name()));
    texto_ = new QLabel(this);
    texto_->setObjectName(QStringLiteral("textoLinea"));
    texto_->setTextFormat(Qt::PlainText);
    texto_->setFont(Escena::estilo(Escena::RolTexto::cuerpoGrande).fuente);
    // Ignored keeps the text's own width out of the layout, so a long line cannot widen the row.
    texto_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texto_->installEventFilter(this);  // its width decides where the text is cut
    escuchar_ = boton(this, iconos::Forma::reproducirCirculo, "escuchar");
    antes_ = boton(this, iconos::Forma::izquierda, "antes");
    despues_ = boton(this, iconos::Forma::derecha, "despues");
    empezar_ = new QPushButton(this);
    empezar_->setObjectName(QStringLiteral("empiezaAqui"));
    empezar_->setProperty("variante", QStringLiteral("texto"));
    h->addWidget(inicio_);
    h->addWidget(texto_, 1);
    h->addWidget(escuchar_);
    h->addWidget(antes_);
    h->addWidget(despues_);
    h->addWidget(empezar_);
    connect(escuchar_, &QToolButton::clicked, this, &FilaLinea::escuchar);
    connect(antes_, &QToolButton::clicked, this, &FilaLinea::antes);
    connect(despues_, &QToolButton::clicked, this, &FilaLinea::despues);
    connect(empezar_, &QPushButton::clicked, this, &FilaLinea::empezarAqui);

    fundido_ = new QVariantAnimation(this);
    fundido_->setDuration(200);
    connect(fundido_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        actual_ = v.value<QColor>();
        update();
    });
    retraducir();
}

void FilaLinea::mostrar(const Linea& linea) {
    inicio_->setText(formatoTiempo(linea.inicio));
    completo_ = linea.texto;
    QFont f = texto_->font();
    f.setWeight(linea.editada ? QFont::DemiBold : QFont::Normal);
    texto_->setFont(f);
    // Cut after the weight is set, because semi-bold glyphs are wider and fewer of them fit.
    cortarTexto();
}

void FilaLinea::cortarTexto() {
    const QString visible =
        texto_->fontMetrics().elidedText(completo_, Qt::ElideRight, std::max(0, texto_->width()));
    if (texto_->text() != visible) texto_->setText(visible);
}

bool FilaLinea::eventFilter(QObject* o, QEvent* e) {
    if (o == texto_ && e->type() == QEvent::Resize) cortarTexto();
    return QWidget::eventFilter(o, e);
}

void FilaLinea::permitir(bool antes, bool despues) {
    antes_->setEnabled(antes);
    despues_->setEnabled(despues);
}

QString FilaLinea::texto() const {
    return completo_;
}

void FilaLinea::retraducir() {
    const auto& t = l10n::tr();
    escuchar_->setToolTip(t.escucharDesdeAqui());
    antes_->setToolTip(t.antes01S());
    despues_->setToolTip(t.despues01S());
    empezar_->setText(t.empiezaAqui());
}

void FilaLinea::resaltar(QColor color) {
    // Compared with the target and not with the colour on screen, so repeated calls during a fade
    // do not restart it.
    if (color == destino_) return;
    destino_ = color;
    // Stopping leaves actual_ at the last blended colour, so a target that changes halfway fades
    // on from there without a jump.
    fundido_->stop();
    // Fading from or to transparent keeps the hue, so it does not flash grey.
    QColor desde =
        actual_.alpha() == 0 ? QColor(color.red(), color.green(), color.blue(), 0) : actual_;
    QColor hasta =
        color.alpha() == 0 ? QColor(actual_.red(), actual_.green(), actual_.blue(), 0) : color;
    fundido_->setStartValue(desde);
    fundido_->setEndValue(hasta);
    fundido_->start();
}

void FilaLinea::paintEvent(QPaintEvent*) {
    if (actual_.alpha() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(actual_);
    // The rows are stacked without spacing, so taking 1 pixel off the top and bottom leaves a 2
    // pixel gap between two highlighted neighbours.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 8, 8);
}

void FilaLinea::mouseReleaseEvent(QMouseEvent* e) {
    // The row gets the release wherever the pointer ends, so the bounds check lets the user cancel
    // a tap by dragging off it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        Q_EMIT pulsada();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}
