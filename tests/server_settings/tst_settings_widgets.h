/*
 * Declares the slots Qt Test runs for the settings widgets, each once and without data rows.
 */
#pragma once

#include <QObject>

class TestSettingsWidgets : public QObject {
    Q_OBJECT

private slots:
    void shellFollowsPermissionsAndKeepsItsSection();
    void rolesSectionShowsRankAndRunsItsActions();
    void roleNamesTakeTheirColourElseTheSecondaryText();
    void editorSendsOnlyChangesAndKeepsThemOnRefusal();
    void editorRulesByRoleAndRank();
};
