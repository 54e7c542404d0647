#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace kavrel {

class SessionStore;

/// The compose screen's state and its one operation, without widgets: the chosen type and
/// category and sending the submission. A submission runs at most once at a time: the flag is set
/// before the request starts, so a double click or a held key sends one request; any outcome
/// releases it. The texts are checked locally first, and a refused submission sends nothing.
class FeedbackComposeController final : public QObject
{
    Q_OBJECT

public:
    /// `initialType` "wish" starts on a wish; anything else on "feedback". The category starts as "feature".
    FeedbackComposeController(SessionStore &store, const QString &initialType, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FeedbackComposeController)

    [[nodiscard]] const QString &type() const { return m_type; }
    [[nodiscard]] const QString &category() const { return m_category; }
    [[nodiscard]] bool submitting() const { return m_submitting; }

    void setType(const QString &type);
    void setCategory(const QString &category);

    /// Trims both texts, checks them and sends them. Emits `notice` for a refusal or a failure and
    /// `submitted` with the gateway's record on success; does nothing while a submission runs.
    QCoro::Task<void> submit(QString title, QString content);

Q_SIGNALS:
    void changed();
    /// A message for the centred notice.
    void notice(const QString &message);
    /// The gateway took the submission.
    void submitted(const QJsonObject &record);

private:
    [[nodiscard]] std::optional<QString> sessionUser() const;

    SessionStore &m_store;
    QString m_type;
    QString m_category = QStringLiteral("feature");
    bool m_submitting = false;
};

} // namespace kavrel
