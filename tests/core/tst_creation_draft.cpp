// Creation drafts: loaded per user and screen, written 350 ms after the last change and at once on
// dispose, nothing at all without a user, on a test clock.

#include "creation_draft.h"
#include "preferences_store.h"

#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace kavrel;
using namespace std::chrono_literals;

namespace {

// A clock the test moves by hand; timers fire when it passes their deadline.
class ManualClock final
{
public:
    // The factory and its timers keep a reference to this clock, so the clock must outlive the
    // drafts that use them.
    DraftTimerFactory factory()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> expired) -> std::unique_ptr<DraftTimer> {
            return std::make_unique<Timer>(*this, delay, std::move(expired));
        };
    }

    // Moves in one jump: a timer that is due fires once, with the clock already at the new time
    // rather than at its own deadline.
    void advance(std::chrono::milliseconds by)
    {
        m_now += by;
        // Copy: a firing timer may restart others.
        const auto timers = m_timers;
        for (Timer *timer : timers) {
            // A callback may also destroy timers, leaving dangling pointers in the copy.
            // contains() therefore has to come before the pointer is used.
            if (m_timers.contains(timer) && timer->deadline && *timer->deadline <= m_now) {
                // Cleared before the callback, so that a restart from inside it keeps its new
                // deadline.
                timer->deadline.reset();
                timer->expired();
            }
        }
    }

    // Counts only timers that are waiting; one that exists but is stopped or has fired has no
    // deadline.
    [[nodiscard]] int running() const
    {
        return int(std::count_if(m_timers.begin(), m_timers.end(), [](const Timer *t) { return t->deadline.has_value(); }));
    }

private:
    // Starts idle and waits only after restart(). It is in the clock's set from construction to
    // destruction, so the set holds no dead timers.
    struct Timer final : DraftTimer
    {
        Timer(ManualClock &clock, std::chrono::milliseconds delay, std::function<void()> expired)
            : clock(clock), delay(delay), expired(std::move(expired))
        {
            clock.m_timers.insert(this);
        }
        ~Timer() override { clock.m_timers.remove(this); }
        void restart() override { deadline = clock.m_now + delay; }
        void stop() override { deadline.reset(); }

        ManualClock &clock;
        std::chrono::milliseconds delay;
        std::function<void()> expired;
        std::optional<std::chrono::milliseconds> deadline;
    };

    std::chrono::milliseconds m_now{0};
    // A set has no fixed order, so timers due in the same step may fire in any order.
    QSet<Timer *> m_timers;
};

} // namespace

class CreationDraftTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PreferencesStore> m_preferences;
    // Not reset between tests. The time simply runs on, which does no harm because deadlines are
    // relative to it and the timers leave with their drafts.
    ManualClock m_clock;

    QString stored(const QString &user, const QString &scope, const QString &field) const
    {
        return m_preferences->value(CreationDraft::storageKey(user, scope, field)).toString();
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_preferences = std::make_unique<PreferencesStore>(m_dir->filePath("prefs.json"));
    }

    void cleanup()
    {
        m_preferences.reset();
        m_dir.reset();
    }

    // Stored drafts are found by this exact key, so another format would leave earlier ones
    // unread.
    void keys() { QCOMPARE(CreationDraft::storageKey("7", "edit", "idea"), QString("creation_draft:7:edit:idea")); }

    // Written 350 ms after the last change, each change restarting the wait of its own field.
    void savesAfterTheLastChange()
    {
        // The documents are declared before the draft, so the draft is destroyed first, while they
        // still exist.
        QTextDocument prompt;
        QTextDocument idea;
        CreationDraft draft(*m_preferences, "7", "generate", {{"prompt", &prompt}, {"idea", &idea}},
                            m_clock.factory());
        prompt.setPlainText("一只");
        m_clock.advance(300ms);
        prompt.setPlainText("一只猫");
        idea.setPlainText("猫");
        m_clock.advance(300ms);
        // At 600 ms nothing is written yet. The change at 300 ms moved the prompt's deadline from
        // 350 to 650; the idea, first changed at 300 ms, is also due at 650. The next 50 ms reach
        // that point for both.
        QVERIFY(!m_preferences->contains(CreationDraft::storageKey("7", "generate", "prompt")));
        m_clock.advance(50ms);
        QCOMPARE(stored("7", "generate", "prompt"), QString("一只猫"));
        QCOMPARE(stored("7", "generate", "idea"), QString("猫"));
        QCOMPARE(m_clock.running(), 0);
    }

    // Typing and closing within 350 ms still stores the last text; the next screen loads it.
    void disposeWritesAtOnceAndTheNextDraftLoads()
    {
        {
            QTextDocument prompt;
            CreationDraft draft(*m_preferences, "7", "generate", {{"prompt", &prompt}}, m_clock.factory());
            prompt.setPlainText("雪山\n木屋");
            m_clock.advance(100ms);
            draft.dispose();
            QCOMPARE(stored("7", "generate", "prompt"), QString("雪山\n木屋"));
            // Changes after dispose() must start no timer, and the end of the block must not write
            // this text either.
            prompt.setPlainText("after dispose");
            m_clock.advance(1s);
            QCOMPARE(m_clock.running(), 0);
        }
        QCOMPARE(stored("7", "generate", "prompt"), QString("雪山\n木屋"));

        QTextDocument again;
        // Existing content shows that loading replaces it, and further down that it is cleared
        // when nothing is stored for that screen.
        again.setPlainText("left over");
        CreationDraft next(*m_preferences, "7", "generate", {{"prompt", &again}}, m_clock.factory());
        QCOMPARE(again.toPlainText(), QString("雪山\n木屋"));
        QTextDocument empty;
        empty.setPlainText("left over");
        CreationDraft other(*m_preferences, "7", "edit", {{"prompt", &empty}}, m_clock.factory());
        QCOMPARE(empty.toPlainText(), QString()); // nothing stored: the empty text
    }

    void withoutAUserNothingHappens()
    {
        // Something is stored under the empty user on purpose, to show that it is neither loaded
        // into the document nor overwritten.
        QVERIFY(m_preferences->setValue(CreationDraft::storageKey("", "generate", "prompt"), "stored"));
        QTextDocument prompt;
        prompt.setPlainText("typed");
        {
            CreationDraft draft(*m_preferences, "", "generate", {{"prompt", &prompt}}, m_clock.factory());
            QCOMPARE(prompt.toPlainText(), QString("typed"));
            prompt.setPlainText("more");
            m_clock.advance(1s);
            draft.dispose();
        }
        QCOMPARE(m_preferences->keys(), QStringList{CreationDraft::storageKey("", "generate", "prompt")});
        QCOMPARE(stored("", "generate", "prompt"), QString("stored"));
    }

    // Two users and two screens keep their own drafts.
    void separateUsersAndScreens()
    {
        QTextDocument a, b, c;
        {
            CreationDraft alice(*m_preferences, "alice", "generate", {{"prompt", &a}}, m_clock.factory());
            CreationDraft bob(*m_preferences, "bob", "generate", {{"prompt", &b}}, m_clock.factory());
            CreationDraft aliceEdit(*m_preferences, "alice", "edit", {{"prompt", &c}}, m_clock.factory());
            // The clock does not move and dispose() is not called, so these texts can reach the
            // store only when the drafts go out of scope at the end of the block.
            a.setPlainText("A");
            b.setPlainText("B");
            c.setPlainText("C");
        }
        QCOMPARE(stored("alice", "generate", "prompt"), QString("A"));
        QCOMPARE(stored("bob", "generate", "prompt"), QString("B"));
        QCOMPARE(stored("alice", "edit", "prompt"), QString("C"));
    }

    // A field released before dispose is skipped without harm.
    void fieldGoneBeforeDispose()
    {
        auto prompt = std::make_unique<QTextDocument>();
        CreationDraft draft(*m_preferences, "7", "generate", {{"prompt", prompt.get()}}, m_clock.factory());
        prompt->setPlainText("x");
        // The timer is still waiting when the document dies. Neither its firing nor dispose() may
        // touch the document, and the unsaved text is lost.
        prompt.reset();
        m_clock.advance(1s);
        draft.dispose();
        QVERIFY(!m_preferences->contains(CreationDraft::storageKey("7", "generate", "prompt")));
    }

    // The real timers of the event loop.
    void eventLoopTimers()
    {
        QTextDocument prompt;
        // No factory is passed, so the draft uses its default timers.
        CreationDraft draft(*m_preferences, "7", "generate", {{"prompt", &prompt}});
        prompt.setPlainText("真的计时器");
        // Keeps the event loop running while it polls. The limit of 5000 ms is far above the 350
        // ms delay, leaving room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(stored("7", "generate", "prompt"), QString("真的计时器"), 5000);
    }
};

QTEST_GUILESS_MAIN(CreationDraftTest)
#include "tst_creation_draft.moc"
