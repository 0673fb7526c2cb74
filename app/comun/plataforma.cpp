#include "comun/plataforma.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QUrl>

#include "comun/dialogos.h"
#include "l10n/idioma.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace Plataforma {

void elegirAudio(std::function<void(std::optional<AudioElegido>)> respuesta) {
    // Titled and labelled as the local flow's own file choice, in the
    // interface language.
    const l10n::AppLocalizations& t = l10n::tr();
    dialogos::abrirArchivo(
        t.eligeCancion(),
        {{t.audioVideo(),
          QStringLiteral("*.mp3;*.wav;*.flac;*.ogg;*.opus;*.m4a;*.aac;*.mp4;*.mkv;*.webm")}},
        [respuesta = std::move(respuesta)](std::optional<QString> ruta) {
            if (!ruta) return respuesta(std::nullopt);
            respuesta(AudioElegido{*ruta, QFileInfo(*ruta).fileName()});
        });
}

void abrirEnlace(const QString& url) {
    QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

void pedirMicrofono(std::function<void(bool)> respuesta) {
    respuesta(true);
}

bool esTele() {
    return false;
}

qint64 espacioLibre(const QString& ruta) {
    QStorageInfo info(ruta);
    if (!info.isValid() || !info.isReady()) return -1;
    return info.bytesAvailable();
}

#ifdef Q_OS_WIN

namespace {

// The job object of one child, owned by its QProcess; closing the handle
// kills what is left in the job.
class TrabajoWindows : public QObject {
  public:
    TrabajoWindows(HANDLE h, QObject* padre) : QObject(padre), h_(h) {}
    ~TrabajoWindows() override { CloseHandle(h_); }
    HANDLE handle() const { return h_; }

  private:
    HANDLE h_;
};

}  // namespace

void prepararGrupo(QProcess& proceso) {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limites{};
    limites.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limites, sizeof limites);
    auto* t = new TrabajoWindows(job, &proceso);
    QObject::connect(&proceso, &QProcess::started, t, [t, p = &proceso] {
        HANDLE h = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE,
                               static_cast<DWORD>(p->processId()));
        if (h) {
            AssignProcessToJobObject(t->handle(), h);
            CloseHandle(h);
        }
    });
}

void matarGrupo(QProcess& proceso) {
    if (auto* t = proceso.findChild<TrabajoWindows*>(QString(), Qt::FindDirectChildrenOnly))
        TerminateJobObject(t->handle(), 1);
    proceso.kill();
}

QChar separadorRutas() {
    return QLatin1Char(';');
}

#else

void prepararGrupo(QProcess& proceso) {
    // Runs in the child between fork and exec: async-signal-safe calls only.
    proceso.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void matarGrupo(QProcess& proceso) {
    const qint64 pid = proceso.processId();
    // The child is its group's leader: its pid is the group's id.
    if (pid > 0) ::kill(static_cast<pid_t>(-pid), SIGKILL);
    proceso.kill();
}

QChar separadorRutas() {
    return QLatin1Char(':');
}

#endif

}  // namespace Plataforma
