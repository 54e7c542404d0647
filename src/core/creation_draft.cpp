/*
 * Mirrors text documents into the preferences store. Construction loads each document, then ties
 * its changes to a restartable timer. When that timer expires, or on disposal, the current text is
 * compared with the last text known to be stored, and only a difference is saved. The draft owns
 * the fields; callbacks reach them through weak pointers.
 */
#include "creation_draft.h"

#include "logging.h"
#include "preferences_store.h"

#include <QTimer>

namespace kavrel {

namespace {

class EventLoopTimer final : public DraftTimer
{
public:
    EventLoopTimer(std::chrono::milliseconds delay, std::function<void()> expired)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(delay);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(expired));
    }

    void restart() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace

DraftTimerFactory eventLoopDraftTimers()
{
    return [](std::chrono::milliseconds delay, std::function<void()> expired) -> std::unique_ptr<DraftTimer> {
        return std::make_unique<EventLoopTimer>(delay, std::move(expired));
    };
}

QString CreationDraft::storageKey(const QString &userId, const QString &scope, const QString &field)
{
    // The three-argument arg() substitutes in one pass, so a "%2" inside a user id stays literal.
    return QStringLiteral("creation_draft:%1:%2:%3").arg(userId, scope, field);
}

CreationDraft::CreationDraft(PreferencesStore &preferences, const QString &userId, const QString &scope,
                             const Fields &fields, const DraftTimerFactory &timers)
    : m_preferences(preferences)
{
    if (userId.isEmpty()) {
        m_disposed = true; // nothing to load, write or release
        return;
    }
    for (const auto &[name, document] : fields) {
        auto field = std::make_shared<Field>();
        field->key = storageKey(userId, scope, name);
        field->document = document;
        field->written = preferences.text(field->key);
        // Done before contentsChanged is connected below, so loading a text does not schedule a
        // save.
        document->setPlainText(field->written);
        // The timer and the connection hold the field weakly: they end with it.
        const std::weak_ptr<Field> weak = field;
        field->timer = timers(kSaveDelay, [this, weak] {
            if (const auto alive = weak.lock())
                write(*alive);
        });
        field->listening = QObject::connect(document, &QTextDocument::contentsChanged, [weak] {
            // Each change postpones the save: edits at 0 ms and 200 ms give one write at about 550
            // ms.
            if (const auto alive = weak.lock())
                alive->timer->restart();
        });
        m_fields.append(field);
    }
}

CreationDraft::~CreationDraft()
{
    dispose();
}

void CreationDraft::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    for (const auto &field : std::as_const(m_fields)) {
        // The write below covers a save still pending, so the timer need not fire any more.
        field->timer->stop();
        write(*field);
        QObject::disconnect(field->listening);
    }
}

void CreationDraft::write(Field &field)
{
    if (!field.document) // released before dispose(): nothing is left to write
        return;
    const QString text = field.document->toPlainText();
    if (text == field.written)
        return;
    if (!m_preferences.setValue(field.key, text)) {
        qCWarning(lcSession) << "a creation draft could not be stored; it stays in the field";
        return;
    }
    // Reached only after a successful store: a text that failed still differs, so the next expiry
    // or dispose() tries again.
    field.written = text;
}

} // namespace kavrel
