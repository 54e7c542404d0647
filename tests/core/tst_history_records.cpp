/*
 * Checks the free functions that turn one history record, a JSON object, into a key, state flags,
 * labels, a duration text and a failure message. Each slot ending in _data fills a table, and Qt
 * Test runs the slot with the matching name once per row, where QFETCH reads the columns by name
 * and type. Records are written as raw JSON and go through one parse helper, so that numbers,
 * texts and missing fields reach the functions as different JSON types. The tests share no state.
 * The last one differs in writing to an observable and looking at what it holds afterwards.
 */
#include "app_brand.h"
#include "history_records.h"
#include "providers.h"

#include <QJsonDocument>
#include <QTest>

using namespace kavrel;

namespace {

// Reports no error: broken JSON or a root that is not an object gives an empty object, so a typo
// in a literal shows up as a record without fields.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class HistoryRecordsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows follow the order of fallback: a filled id, then the url, then a key put together
    // from three fields. A numeric id is written as text, so 42 becomes "42".
    void historyKey_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("key");
        QTest::newRow("numeric id") << QByteArray(R"({"id":42,"url":"/files/a.png"})") << "42";
        QTest::newRow("empty id: url") << QByteArray(R"({"id":"","url":"/files/a.png"})") << "/files/a.png";
        QTest::newRow("neither: created_at-index-prompt")
            << QByteArray(R"({"created_at":"2026-01-02T03:04:05Z","image_index":0,"prompt":"猫"})")
            << "2026-01-02T03:04:05Z-0-猫";
        // Missing parts keep their place in the key. Without created_at and image_index the prompt
        // x still comes third, which gives "null-null-x".
        QTest::newRow("missing parts written as null") << QByteArray(R"({"prompt":"x"})") << "null-null-x";
    }
    void historyKey()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, key);
        QCOMPARE(_historyKey(parse(record)), key);
    }

    // Each record is put to all three functions, so a row also pins how the flags go together, for
    // instance that a successful record is not offered for a retry.
    void recordStates_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("successful");
        QTest::addColumn<bool>("published");
        QTest::addColumn<bool>("retryable");
        // A url is enough for success without any status. Although the action is generate, success
        // rules out the retry.
        QTest::newRow("url only") << QByteArray(R"({"url":" /files/a.png ","action":"generate"})") << true << false
                                  << false;
        // A url of blanks counts as none, so here the status alone makes the record successful.
        QTest::newRow("blank url, status success") << QByteArray(R"({"url":"  ","status":"success"})") << true
                                                   << false << false;
        QTest::newRow("failed generate") << QByteArray(R"({"status":"failed","action":"generate"})") << false
                                         << false << true;
        QTest::newRow("failed edit is not retried") << QByteArray(R"({"status":"failed","action":"edit"})") << false
                                                    << false << false;
        QTest::newRow("published by flag") << QByteArray(R"({"url":"u","is_published":true})") << true << true
                                           << false;
        QTest::newRow("flag must be JSON true") << QByteArray(R"({"url":"u","is_published":"true"})") << true
                                                << false << false;
        // A post id marks the record as published without the flag, and it may be a number. The
        // next row shows that a text id of blanks does not count.
        QTest::newRow("published by post id") << QByteArray(R"({"url":"u","gallery_post_id":7})") << true << true
                                              << false;
        QTest::newRow("blank post id") << QByteArray(R"({"url":"u","gallery_post_id":" "})") << true << false
                                       << false;
    }
    void recordStates()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, successful);
        QFETCH(bool, published);
        QFETCH(bool, retryable);
        const QJsonObject object = parse(record);
        QCOMPARE(_isSuccessful(object), successful);
        QCOMPARE(_isPublished(object), published);
        QCOMPARE(_canRetryFailedGenerate(object), retryable);
    }

    void matchesQuery_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("prompt, case folded") << "red cat" << true;
        // The record has status "failed" and size "1024x1024". The query only matches if the
        // searched text puts the size right after the status with one blank between, so the order
        // of the joined fields matters.
        QTest::newRow("across two fields joined by a blank") << "failed 1024x1024" << true;
        QTest::newRow("error message") << "超时" << true;
        QTest::newRow("created_at") << "2026-03" << true;
        QTest::newRow("not a searched field (model_name)") << "gpt" << false;
        QTest::newRow("absent") << "dog" << false;
    }
    void matchesQuery()
    {
        QFETCH(QString, query);
        QFETCH(bool, matches);
        // QJsonObject sorts its keys, so the order in this literal has no effect on the order in
        // which the fields are searched.
        const QJsonObject record = parse(R"({"prompt":"A Red Cat","action":"generate","status":"failed",
            "size":"1024x1024","error_message":"上游超时","created_at":"2026-03-01","model_name":"gpt-image"})");
        QCOMPARE(_matchesQuery(record, query), matches);
    }

    void qualityLabel_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("label");
        // The label is trimmed and ends the search; the width of 4000 would otherwise give 4K.
        QTest::newRow("own label wins") << QByteArray(R"({"quality_mode_label":" 超清 ","actual_width":4000})")
                                        << "超清";
        // The longer side decides, and the rows sit on both sides of each limit: 2047 is 1K, 2048
        // and 3839 are 2K, 3840 is 4K. One side may be missing, and numbers written as text count
        // too.
        QTest::newRow("2047 px: 1K") << QByteArray(R"({"actual_width":2047,"actual_height":100})") << "1K";
        QTest::newRow("2048 px: 2K") << QByteArray(R"({"actual_width":"100","actual_height":"2048"})") << "2K";
        QTest::newRow("3839 px: 2K") << QByteArray(R"({"actual_width":3839})") << "2K";
        QTest::newRow("3840 px: 4K") << QByteArray(R"({"actual_height":3840})") << "4K";
        QTest::newRow("size 2048x1152") << QByteArray(R"({"size":"2048x1152"})") << "2K";
        QTest::newRow("size with ×, long side second") << QByteArray(R"({"size":"1152×3840"})") << "4K";
        // A size of auto is recognised after trimming and in capitals, and it is final: the
        // quality 4k is not looked at.
        QTest::newRow("size auto") << QByteArray(R"({"size":" AUTO ","quality":"4k"})") << "Auto";
        QTest::newRow("size 4k") << QByteArray(R"({"size":"4K"})") << "4K";
        // A size with zero sides says nothing about the resolution, so the quality is asked next.
        QTest::newRow("size 0x0 falls to quality") << QByteArray(R"({"size":"0x0","quality":"2k"})") << "2K";
        QTest::newRow("unknown size, quality high") << QByteArray(R"({"size":"big","quality":"high"})") << "Auto";
        QTest::newRow("nothing") << QByteArray("{}") << "Auto";
    }
    void qualityLabel()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, label);
        QCOMPARE(_qualityLabel(parse(record)), label);
    }

    void qualityModeLabelAddsTheMode()
    {
        QCOMPARE(_qualityModeLabel(parse(R"({"size":"1k","image_mode":"vip"})")), QString("1K·VIP"));
        QCOMPARE(_qualityModeLabel(parse(R"({"size":"1k","image_mode":"general"})")), QString("1K·一般"));
    }

    void formatDuration_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text"); // empty: none
        // Below 1000 the value stays in milliseconds. From there it is shown in seconds with one
        // decimal, so 12345 gives 12.3, and 75500 splits into one minute and 15.5 seconds.
        QTest::newRow("999") << QJsonValue(999) << "999ms";
        QTest::newRow("1000") << QJsonValue(1000) << "1.0 秒";
        QTest::newRow("12345 as text") << QJsonValue("12345") << "12.3 秒";
        QTest::newRow("75500") << QJsonValue(75500) << "1 分 15.5 秒";
        QTest::newRow("0") << QJsonValue(0) << "";
        QTest::newRow("negative") << QJsonValue(-5) << "";
        QTest::newRow("missing") << QJsonValue() << "";
        QTest::newRow("not a number") << QJsonValue("fast") << "";
    }
    void formatDuration()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        // An absent result is turned into an empty string here, which is what the rows without a
        // duration expect.
        QCOMPARE(_formatDuration(value).value_or(QString()), text);
    }

    void failureMessageUsesTheSkinsWords()
    {
        const AppBrand &brand = AppBrands::of(BrandStyle::kavrel);
        QCOMPARE(_failureMessage(parse(R"({"action":"edit"})"), brand),
                 brand.recallVerb + "未能稳定收束，这次回溯只留下残响。当前回廊没有归档原始底图，暂不支持一键回溯。");
        // Built from the brand's own words, so the expectation follows the skin's vocabulary and
        // only the fixed parts of the sentence are pinned.
        const QString generate = brand.materializeVerb + "在成像前中断，" + brand.compendiumTab +
                                 "已经记下这次尝试。稍后可以直接重新生成。";
        QCOMPARE(_failureMessage(parse(R"({"action":"generate"})"), brand), generate);
        // Only edit has its own sentence among these actions; upscale gets the same one as
        // generate.
        QCOMPARE(_failureMessage(parse(R"({"action":"upscale"})"), brand), generate);
    }

    void retentionOnlyWhenComplete_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("stored");
        QTest::newRow("complete") << QByteArray(R"({"generate":{"total":300,"used":1},"edit":{"total":20}})") << true;
        // Both parts must be objects with a total. One incomplete part rejects the whole value, so
        // the valid generate part is not taken over either.
        QTest::newRow("edit without total") << QByteArray(R"({"generate":{"total":300},"edit":{"used":2}})") << false;
        QTest::newRow("generate not an object") << QByteArray(R"({"generate":5,"edit":{"total":20}})") << false;
        QTest::newRow("not an object") << QByteArray(R"([1])") << false;
    }
    void retentionOnlyWhenComplete()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, stored);
        // Starts from the default summary, so that a rejected value can be recognised by the
        // default still being there.
        Observable<QJsonObject> retention{defaultRetentionSummary()};
        const QJsonDocument document = QJsonDocument::fromJson(value);
        // An array must be passed on as an array. document.object() would turn it into an empty
        // object, and the last row would no longer test a value of the wrong type.
        const QJsonValue parsed = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        _updateRetentionIfPresent(retention, parsed);
        QCOMPARE(retention.value(), stored ? document.object() : defaultRetentionSummary());
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(HistoryRecordsTest)
#include "tst_history_records.moc"
