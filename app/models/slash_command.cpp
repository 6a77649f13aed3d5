/*
 * Builds a slash command from its row, where every column except args_hint is required, including
 * the id that is checked first and then dropped.
 */
#include "models/slash_command.h"

#include "core/json_row.h"

namespace quenli::models {

SlashCommand SlashCommand::fromJson(const QJsonObject &object)
{
    const core::JsonRow row(object);
    row.req<QString>(u"id");
    SlashCommand command;
    command.extensionId = row.req<QString>(u"extension_id");
    command.command = row.req<QString>(u"command");
    command.description = row.req<QString>(u"description");
    command.argsHint = row.opt<QString>(u"args_hint");
    return command;
}

} // namespace quenli::models
