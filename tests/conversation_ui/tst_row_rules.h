#pragma once
#include <QObject>

class TestRowRules : public QObject {
    Q_OBJECT
private slots:
    void groupingAndDivider_data();
    void groupingAndDivider();
    void dividerAcrossALoadedList_data();
    void dividerAcrossALoadedList();
    void contentSplitsIntoTextBlocksAndInvites_data();
    void contentSplitsIntoTextBlocksAndInvites();
    void chipsGroupByEmojiInFirstOrder();
    void authorAndReplyLines();
};
