/*
 * Puts together the Chinese wording of the prompt assist for one skin. PromptAssistCopy::of()
 * picks twelve words by the brand's style and adds three names from the brand itself; after that
 * the methods only join these fields with fixed phrases and keep no other state. Most texts come
 * as a generate and an edit form that differ in the fields they use, so a changed phrase usually
 * has to be changed in both. Both history-full warnings share retentionMessage().
 */
#include "prompt_assist_copy.h"

namespace kavrel {

namespace {

using namespace Qt::Literals::StringLiterals;

// wordsOf() fills this by position: four words for generating, four for editing, then label and
// verb of the idea mode and of the picture mode. All are QString, so two swapped words still
// compile and only show up as wrong texts.
struct Words
{
    QString generatePromptNoun, generateVerb, generateSeat, generateAction;
    QString editPromptNoun, editVerb, editSeat, editAction;
    QString ideaModeLabel, ideaVerb, imageModeLabel, imageVerb;
};

// Each skin speaks of prompts, results and the two readings in its own voice.
Words wordsOf(BrandStyle style)
{
    // There is no default branch, so a compiler that checks enum switches can point out a style
    // without words.
    switch (style) {
    case BrandStyle::kavrel:
        // Read by position, the generate noun is 咒文, its verb 咏唱, its seat 咏唱席位 and its action 咏唱.
        // The edit verb 回归 and the edit action 回响 differ, which is why verb and action are
        // separate fields.
        return {u"咒文"_s,     u"咏唱"_s, u"咏唱席位"_s, u"咏唱"_s, u"回归咒文"_s, u"回归"_s,
                u"回归席位"_s, u"回响"_s, u"按思路推演"_s, u"推演"_s, u"以图反推"_s,  u"反推"_s};
    case BrandStyle::halvor:
        // Here the generating side has two different words, 培育 as verb and 播种 as action, while
        // editing uses 嫁接 for both.
        return {u"种语"_s,   u"培育"_s, u"苗床"_s,     u"播种"_s, u"嫁接语"_s,   u"嫁接"_s,
                u"接穗位"_s, u"嫁接"_s, u"由念萌芽"_s, u"萌芽"_s, u"循叶寻根"_s, u"寻根"_s};
    case BrandStyle::quenfield:
        return {u"星语"_s, u"凝星"_s, u"星位"_s,     u"凝星"_s, u"折光语"_s,   u"折光"_s,
                u"光位"_s, u"折光"_s, u"循思观星"_s, u"观星"_s, u"以图测光"_s, u"测光"_s};
    case BrandStyle::brisken:
        return {u"潮语"_s,   u"涌现"_s, u"贝位"_s,     u"涌潮"_s, u"回潮语"_s,   u"回潮"_s,
                u"回潮位"_s, u"回潮"_s, u"随思起潮"_s, u"起潮"_s, u"拾图溯源"_s, u"溯源"_s};
    case BrandStyle::pellow:
        return {u"锻文"_s, u"锻造"_s, u"铸位"_s,     u"锻造"_s, u"淬文"_s,     u"淬炼"_s,
                u"淬位"_s, u"淬炼"_s, u"按思开炉"_s, u"开炉"_s, u"观器辨纹"_s, u"辨纹"_s};
    case BrandStyle::morlan:
        return {u"题记"_s,   u"落笔"_s, u"卷位"_s,     u"落笔"_s, u"批注"_s,     u"修缮"_s,
                u"修缮页"_s, u"修缮"_s, u"循思起稿"_s, u"起稿"_s, u"观画考源"_s, u"考源"_s};
    case BrandStyle::tiraske:
        return {u"指令"_s,   u"编译"_s, u"存储槽"_s,     u"编译"_s, u"重构指令"_s, u"重构"_s,
                u"重构槽"_s, u"重构"_s, u"按思路推导"_s, u"推导"_s, u"以图逆向"_s, u"逆向"_s};
    }
    // Reached only by a value that matches no case. The call goes one level deep, since the kavrel
    // case returns directly.
    return wordsOf(BrandStyle::kavrel);
}

// QString::number() ignores the locale and puts in no group separators, so 1000 reads "1000".
QString number(int n)
{
    return QString::number(n);
}

// The parameters run `n`, `total`, `used`, but the text shows used before total. All three are
// int, so a mixed-up call compiles. Nothing here tests whether the history is full; the caller
// decides when the message applies.
QString retentionMessage(const QString &history, const QString &seat, const QString &action, int n, int total,
                         int used)
{
    QString text = history + u"的"_s + seat + u"已满（已用 "_s + number(used) + u" / 上限 "_s + number(total) +
                   u"）。"_s;
    // For a single task the sentence about the number of seats is left out, and the warning goes
    // straight from the usage to the consequence. With `n` = 4 it adds 本次需要 4 个席位.
    if (n >= 2)
        text += u"本次需要 "_s + number(n) + u" 个席位，"_s;
    return text + u"继续"_s + action + u"会挤掉最早的记录；请先到"_s + history + u"手动清理后再试。"_s;
}

} // namespace

PromptAssistCopy PromptAssistCopy::of(const AppBrand &brand)
{
    const Words w = wordsOf(brand.style);
    // Filled by position as well, in the order the struct declares its fields: the twelve words,
    // then historyName from compendiumTab, generateTaskName from materializeVerb and editTaskName
    // from recallVerb. A field inserted in the middle of the struct shifts everything after it.
    return {w.generatePromptNoun, w.generateVerb,   w.generateSeat,   w.generateAction, w.editPromptNoun,
            w.editVerb,           w.editSeat,       w.editAction,     w.ideaModeLabel,  w.ideaVerb,
            w.imageModeLabel,     w.imageVerb,      brand.compendiumTab, brand.materializeVerb, brand.recallVerb};
}

QString PromptAssistCopy::generateBatchLabel(int n) const
{
    // In the kavrel skin, 3 gives 全部咏唱（3 条）. The verb is used here because the label names an
    // action; the count label below takes the noun and gives 共 3 条咒文.
    return u"全部"_s + generateVerb + u"（"_s + number(n) + u" 条）"_s;
}

QString PromptAssistCopy::editBatchLabel(int n) const
{
    return u"全部"_s + editVerb + u"（"_s + number(n) + u" 条）"_s;
}

QString PromptAssistCopy::generateCountLabel(int n) const
{
    // Chinese needs neither a plural nor a space before the noun, so one phrase fits every count
    // and skin.
    return u"共 "_s + number(n) + u" 条"_s + generatePromptNoun;
}

QString PromptAssistCopy::editCountLabel(int n) const
{
    return u"共 "_s + number(n) + u" 条"_s + editPromptNoun;
}

QString PromptAssistCopy::generateAllTitle() const
{
    return u"全部"_s + generatePromptNoun;
}

QString PromptAssistCopy::editAllTitle() const
{
    return u"全部"_s + editPromptNoun;
}

QString PromptAssistCopy::generateNoCurrent() const
{
    return u"当前没有可用"_s + generatePromptNoun;
}

QString PromptAssistCopy::editNoCurrent() const
{
    return u"当前没有可用"_s + editPromptNoun;
}

QString PromptAssistCopy::generateBatchNotice(int n) const
{
    // Needs both noun and verb: 将按 3 条咒文逐条咏唱，结果会陆续显示。
    return u"将按 "_s + number(n) + u" 条"_s + generatePromptNoun + u"逐条"_s + generateVerb + u"，结果会陆续显示。"_s;
}

QString PromptAssistCopy::editBatchNotice(int n) const
{
    return u"将按 "_s + number(n) + u" 条"_s + editPromptNoun + u"逐条"_s + editVerb + u"，结果会陆续显示。"_s;
}

QString PromptAssistCopy::generateRetentionLimitMessage(int n, int total, int used) const
{
    return retentionMessage(historyName, generateSeat, generateAction, n, total, used);
}

QString PromptAssistCopy::editRetentionLimitMessage(int n, int total, int used) const
{
    // Takes editAction, not editVerb, so the kavrel skin warns with 回响 where its other edit texts
    // say 回归.
    return retentionMessage(historyName, editSeat, editAction, n, total, used);
}

QString PromptAssistCopy::generateBusy() const
{
    // Names the running task by the brand's own task name, not by one of the twelve words.
    return generateTaskName + u"正在进行，请稍后再试"_s;
}

QString PromptAssistCopy::editBusy() const
{
    return editTaskName + u"正在进行，请稍后再试"_s;
}

QString PromptAssistCopy::generateUseThisLabel() const
{
    return u"使用当前"_s + generatePromptNoun;
}

QString PromptAssistCopy::editUseThisLabel() const
{
    return u"使用当前"_s + editPromptNoun;
}

QString PromptAssistCopy::generateEmptyCurrent() const
{
    return u"当前"_s + generatePromptNoun + u"为空"_s;
}

QString PromptAssistCopy::editEmptyCurrent() const
{
    return u"当前"_s + editPromptNoun + u"为空"_s;
}

QString PromptAssistCopy::generateReady() const
{
    return u"已生成"_s + generatePromptNoun + u"，可查看全部或切换使用。"_s;
}

QString PromptAssistCopy::editReady() const
{
    return u"已生成"_s + editPromptNoun + u"，可查看全部或切换使用。"_s;
}

QString PromptAssistCopy::generateFailure() const
{
    return generatePromptNoun + u"生成失败。"_s;
}

QString PromptAssistCopy::editFailure() const
{
    return editPromptNoun + u"生成失败。"_s;
}

QString PromptAssistCopy::generateNoResult() const
{
    return u"没有生成可用"_s + generatePromptNoun + u"，请换个描述再试。"_s;
}

QString PromptAssistCopy::editNoResult() const
{
    // Unlike the generate form, this one names the intent with the edit verb and suggests another
    // reference picture: 请换个回归意图或参考图再试.
    return u"没有生成可用"_s + editPromptNoun + u"，请换个"_s + editVerb + u"意图或参考图再试。"_s;
}

QString PromptAssistCopy::writeGenerate() const
{
    return u"请先编写"_s + generatePromptNoun;
}

QString PromptAssistCopy::writeEdit() const
{
    return u"请先编写"_s + editPromptNoun;
}

QString PromptAssistCopy::fillGenerate() const
{
    return u"填入"_s + generatePromptNoun;
}

QString PromptAssistCopy::fillEdit() const
{
    return u"填入"_s + editPromptNoun;
}

QString PromptAssistCopy::generateFullTitle() const
{
    return u"完整"_s + generatePromptNoun;
}

QString PromptAssistCopy::editFullTitle() const
{
    return u"完整"_s + editPromptNoun;
}

QString PromptAssistCopy::nextGenerateTooltip() const
{
    return u"下一条"_s + generatePromptNoun;
}

QString PromptAssistCopy::nextEditTooltip() const
{
    return u"下一条"_s + editPromptNoun;
}

QString PromptAssistCopy::previousGenerateTooltip() const
{
    return u"上一条"_s + generatePromptNoun;
}

QString PromptAssistCopy::previousEditTooltip() const
{
    return u"上一条"_s + editPromptNoun;
}

QString PromptAssistCopy::generateSwitcherLabel(int i, int n) const
{
    // The index counts from zero, so 0 of 3 shows 1/3. It is not clamped; the caller has to keep
    // it between 0 and `n` - 1.
    return generatePromptNoun + u" "_s + number(i + 1) + u"/"_s + number(n);
}

QString PromptAssistCopy::editSwitcherLabel(int i, int n) const
{
    return editPromptNoun + u" "_s + number(i + 1) + u"/"_s + number(n);
}

QString PromptAssistCopy::generateBlocksEdit() const
{
    // Says that the running generate task holds up an edit, so both task names of the brand
    // appear.
    return generateTaskName + u"正在进行，请等待完成后再开始"_s + editTaskName + u"。"_s;
}

QString PromptAssistCopy::editBlocksGenerate() const
{
    return editTaskName + u"正在进行，请等待完成后再开始"_s + generateVerb + u"。"_s;
}

QString PromptAssistCopy::imageSelectedText() const
{
    // The picture verb has to read well after 重新 here and before 出 in imageReady(), which limits
    // what a skin can choose for it.
    return u"已选择参考图，点按可看详情，可重新"_s + imageVerb + u"或更换参考图"_s;
}

QString PromptAssistCopy::imageEmptyText() const
{
    // The 3 is part of the phrase, here and in the two edit intros. A change of
    // kPromptCandidateCount does not reach these texts and has to be made in them by hand.
    return u"上传参考图后，可点按看详情，再用"_s + imageVerb + u" 3 条"_s + generatePromptNoun;
}

QString PromptAssistCopy::imageReady() const
{
    // Reading a picture yields text-to-image prompts, so the picture texts use the generate noun:
    // 已反推出咒文 in the kavrel skin.
    return u"已"_s + imageVerb + u"出"_s + generatePromptNoun + u"，可查看全部或切换使用。"_s;
}

QString PromptAssistCopy::imageFailure() const
{
    return u"图片"_s + imageVerb + u"失败，未得到可用"_s + generatePromptNoun + u"。"_s;
}

QString PromptAssistCopy::imageNoResult() const
{
    return imageVerb + u"后没有得到可用"_s + generatePromptNoun + u"，请换张图片再试。"_s;
}

QString PromptAssistCopy::pickEditSource() const
{
    return u"请先选择需要"_s + editVerb + u"的原图"_s;
}

QString PromptAssistCopy::editIntroWithImage() const
{
    return u"结合当前原图和"_s + editVerb + u"意图，生成 3 条"_s + editPromptNoun;
}

QString PromptAssistCopy::editIntroNoImage() const
{
    return u"先输入"_s + editVerb + u"意图，再生成 3 条"_s + editPromptNoun;
}

QString PromptAssistCopy::editDivergeReady() const
{
    // The three diverge texts use the fixed word 发散 in every skin; only the noun and the verb
    // around it change.
    return u"已发散出"_s + editPromptNoun + u"，可查看全部或切换使用。"_s;
}

QString PromptAssistCopy::editDivergeFailure() const
{
    return editPromptNoun + u"发散失败。"_s;
}

QString PromptAssistCopy::editDivergeNoResult() const
{
    return u"发散后没有得到可用"_s + editPromptNoun + u"，请换个"_s + editVerb + u"意图或参考图再试。"_s;
}

// The list is kept by hand, so a new text has to be added here or a check of the whole wording
// passes over it. The history name and the two task names do not stand alone; they are covered by
// the history-full and busy texts that contain them.
QStringList PromptAssistCopy::allTexts() const
{
    // The samples reach the optional parts: 4 tasks bring in the sentence about needed seats, 50
    // of 50 reads as a full history, and index 0 shows as 1/3.
    return {generatePromptNoun,
            generateVerb,
            generateSeat,
            generateAction,
            editPromptNoun,
            editVerb,
            editSeat,
            editAction,
            ideaModeLabel,
            ideaVerb,
            imageModeLabel,
            imageVerb,
            generateBatchLabel(3),
            editBatchLabel(3),
            generateCountLabel(3),
            editCountLabel(3),
            generateAllTitle(),
            editAllTitle(),
            generateNoCurrent(),
            editNoCurrent(),
            generateBatchNotice(3),
            editBatchNotice(3),
            generateRetentionLimitMessage(4, 50, 50),
            editRetentionLimitMessage(4, 50, 50),
            generateBusy(),
            editBusy(),
            generateUseThisLabel(),
            editUseThisLabel(),
            generateEmptyCurrent(),
            editEmptyCurrent(),
            generateReady(),
            editReady(),
            generateFailure(),
            editFailure(),
            generateNoResult(),
            editNoResult(),
            writeGenerate(),
            writeEdit(),
            fillGenerate(),
            fillEdit(),
            generateFullTitle(),
            editFullTitle(),
            nextGenerateTooltip(),
            nextEditTooltip(),
            previousGenerateTooltip(),
            previousEditTooltip(),
            generateSwitcherLabel(0, 3),
            editSwitcherLabel(0, 3),
            generateBlocksEdit(),
            editBlocksGenerate(),
            imageSelectedText(),
            imageEmptyText(),
            imageReady(),
            imageFailure(),
            imageNoResult(),
            pickEditSource(),
            editIntroWithImage(),
            editIntroNoImage(),
            editDivergeReady(),
            editDivergeFailure(),
            editDivergeNoResult()};
}

} // namespace kavrel
