/*
 * Declares the Qt Test slots that compare cached token verdicts with the full check.
 */
#pragma once

#include <QObject>

class TestVerifiedTokens : public QObject {
    Q_OBJECT
private slots:
    void verdictsMatchTheFullCheck_data();
    void verdictsMatchTheFullCheck();
    void changedTokenIsCheckedAfresh();
    void staysBoundedAndCorrect();
};
