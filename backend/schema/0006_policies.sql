-- Row-level security. Update and delete policies admit every row the caller can
-- see, so that a refused change reaches the guard triggers and fails with an
-- error instead of silently changing nothing. Operations no client performs are
-- not granted at all, which fails just as loudly.

revoke all on all tables in schema public from anon, authenticated;
grant all on all tables in schema public to service_role;

do $$
declare
    t text;
begin
    foreach t in array array[
        'users', 'friendships', 'servers', 'server_members', 'channels', 'channel_categories',
        'server_roles', 'member_roles', 'channel_permission_overrides', 'server_bans', 'messages',
        'direct_messages', 'message_reactions', 'server_invites', 'channel_last_read', 'dm_last_read',
        'dm_muted', 'channel_notification_settings', 'server_notification_settings',
        'server_extensions', 'extensions', 'extension_secrets', 'extension_votes',
        'extension_slash_commands', 'extension_panel_states', 'voice_participants', 'push_subscriptions']
    loop
        execute format('alter table public.%I enable row level security', t);
    end loop;
end
$$;

grant select, update on public.users to authenticated;
create policy users_select on public.users for select to authenticated using (true);
create policy users_update on public.users for update to authenticated using (true) with check (id = app.me());

grant select, insert, update, delete on public.friendships to authenticated;
create policy friendships_select on public.friendships for select to authenticated
    using (app.me() in (requester_id, addressee_id));
create policy friendships_insert on public.friendships for insert to authenticated
    with check (requester_id = app.me());
create policy friendships_update on public.friendships for update to authenticated
    using (app.me() in (requester_id, addressee_id)) with check (app.me() in (requester_id, addressee_id));
create policy friendships_delete on public.friendships for delete to authenticated
    using (app.me() in (requester_id, addressee_id));

-- A server is readable by its members, its owner (before the owner's membership
-- exists) and the recipient of a direct invite to it.
grant select, insert, update, delete on public.servers to authenticated;
create policy servers_select on public.servers for select to authenticated
    using (owner_id = app.me() or app.is_member(id) or app.has_direct_invite(id));
create policy servers_insert on public.servers for insert to authenticated
    with check (owner_id = app.me());
create policy servers_update on public.servers for update to authenticated
    using (owner_id = app.me() or app.is_member(id)) with check (true);
create policy servers_delete on public.servers for delete to authenticated
    using (owner_id = app.me() or app.is_member(id));

grant select, insert, delete on public.server_members to authenticated;
create policy server_members_select on public.server_members for select to authenticated
    using (user_id = app.me() or app.is_member(server_id));
create policy server_members_insert on public.server_members for insert to authenticated
    with check (user_id = app.me());
create policy server_members_delete on public.server_members for delete to authenticated
    using (user_id = app.me() or app.is_member(server_id));

grant select, insert, update, delete on public.channels to authenticated;
create policy channels_select on public.channels for select to authenticated
    using (app.channel_visible(id, server_id));
create policy channels_insert on public.channels for insert to authenticated
    with check (app.has_perm(server_id, 'manage_channels'));
create policy channels_update on public.channels for update to authenticated
    using (app.channel_visible(id, server_id)) with check (app.has_perm(server_id, 'manage_channels'));
create policy channels_delete on public.channels for delete to authenticated
    using (app.channel_visible(id, server_id));

grant select, insert, update, delete on public.channel_categories to authenticated;
create policy channel_categories_select on public.channel_categories for select to authenticated
    using (app.is_member(server_id) or app.is_owner(server_id));
create policy channel_categories_insert on public.channel_categories for insert to authenticated
    with check (app.has_perm(server_id, 'manage_channels'));
create policy channel_categories_update on public.channel_categories for update to authenticated
    using (app.is_member(server_id) or app.is_owner(server_id))
    with check (app.has_perm(server_id, 'manage_channels'));
create policy channel_categories_delete on public.channel_categories for delete to authenticated
    using (app.is_member(server_id) or app.is_owner(server_id));

grant select, insert, update, delete on public.server_roles to authenticated;
create policy server_roles_select on public.server_roles for select to authenticated
    using (app.is_member(server_id) or app.is_owner(server_id));
create policy server_roles_insert on public.server_roles for insert to authenticated
    with check (app.has_perm(server_id, 'manage_roles') and not is_default);
create policy server_roles_update on public.server_roles for update to authenticated
    using (app.is_member(server_id) or app.is_owner(server_id))
    with check (app.has_perm(server_id, 'manage_roles'));
create policy server_roles_delete on public.server_roles for delete to authenticated
    using (app.is_member(server_id) or app.is_owner(server_id));

grant select, insert, delete on public.member_roles to authenticated;
create policy member_roles_select on public.member_roles for select to authenticated
    using (app.is_member(app.member_server(member_id)));
create policy member_roles_insert on public.member_roles for insert to authenticated
    with check (app.has_perm(app.member_server(member_id), 'manage_roles'));
create policy member_roles_delete on public.member_roles for delete to authenticated
    using (app.is_member(app.member_server(member_id)));

grant select, insert, update, delete on public.channel_permission_overrides to authenticated;
create policy overrides_select on public.channel_permission_overrides for select to authenticated
    using (app.is_member(app.channel_server(channel_id)));
create policy overrides_insert on public.channel_permission_overrides for insert to authenticated
    with check (app.has_perm(app.channel_server(channel_id), 'manage_channels'));
create policy overrides_update on public.channel_permission_overrides for update to authenticated
    using (app.is_member(app.channel_server(channel_id)))
    with check (app.has_perm(app.channel_server(channel_id), 'manage_channels'));
create policy overrides_delete on public.channel_permission_overrides for delete to authenticated
    using (app.is_member(app.channel_server(channel_id)));

grant select, insert, delete on public.server_bans to authenticated;
create policy server_bans_select on public.server_bans for select to authenticated
    using (app.has_perm(server_id, 'ban'));
create policy server_bans_insert on public.server_bans for insert to authenticated
    with check (app.has_perm(server_id, 'ban'));
create policy server_bans_delete on public.server_bans for delete to authenticated
    using (app.is_member(server_id));

grant select, insert, update, delete on public.messages to authenticated;
create policy messages_select on public.messages for select to authenticated
    using (app.channel_visible(channel_id));
create policy messages_insert on public.messages for insert to authenticated
    with check (user_id = app.me() and app.has_channel_perm(channel_id, 'send'));
create policy messages_update on public.messages for update to authenticated
    using (app.channel_visible(channel_id)) with check (app.channel_visible(channel_id));
create policy messages_delete on public.messages for delete to authenticated
    using (app.channel_visible(channel_id));

grant select, insert, update, delete on public.direct_messages to authenticated;
create policy direct_messages_select on public.direct_messages for select to authenticated
    using (app.me() in (sender_id, recipient_id));
create policy direct_messages_insert on public.direct_messages for insert to authenticated
    with check (sender_id = app.me() and app.may_message(sender_id, recipient_id));
create policy direct_messages_update on public.direct_messages for update to authenticated
    using (app.me() in (sender_id, recipient_id)) with check (app.me() in (sender_id, recipient_id));
create policy direct_messages_delete on public.direct_messages for delete to authenticated
    using (app.me() in (sender_id, recipient_id));

grant select, insert, delete on public.message_reactions to authenticated;
create policy reactions_select on public.message_reactions for select to authenticated
    using (app.message_visible(message_id, message_table));
create policy reactions_insert on public.message_reactions for insert to authenticated
    with check (user_id = app.me() and app.message_visible(message_id, message_table));
create policy reactions_delete on public.message_reactions for delete to authenticated
    using (app.message_visible(message_id, message_table));

-- Codes are not listable: only their creator, their recipient and those who
-- manage the server's invites read the rows; anyone else goes through
-- lookup_invite with a code in hand.
grant select, insert, update, delete on public.server_invites to authenticated;
create policy server_invites_select on public.server_invites for select to authenticated
    using (created_by = app.me() or recipient_id = app.me() or app.has_perm(server_id, 'manage_invites'));
create policy server_invites_insert on public.server_invites for insert to authenticated
    with check (created_by = app.me() and app.has_perm(server_id, 'manage_invites'));
create policy server_invites_update on public.server_invites for update to authenticated
    using (created_by = app.me() or recipient_id = app.me() or app.has_perm(server_id, 'manage_invites'))
    with check (app.has_perm(server_id, 'manage_invites'));
create policy server_invites_delete on public.server_invites for delete to authenticated
    using (created_by = app.me() or recipient_id = app.me() or app.has_perm(server_id, 'manage_invites'));

do $$
declare
    t text;
begin
    foreach t in array array['channel_last_read', 'dm_last_read', 'dm_muted', 'channel_notification_settings',
                             'server_notification_settings', 'push_subscriptions']
    loop
        execute format('grant select, insert, update, delete on public.%I to authenticated', t);
        execute format('create policy %I on public.%I for all to authenticated
                        using (user_id = app.me()) with check (user_id = app.me())', t || '_own', t);
    end loop;
end
$$;

grant select, insert, update, delete on public.server_extensions to authenticated;
create policy server_extensions_select on public.server_extensions for select to authenticated
    using (app.is_member(server_id));
create policy server_extensions_insert on public.server_extensions for insert to authenticated
    with check (app.has_perm(server_id, 'manage_extensions'));
create policy server_extensions_update on public.server_extensions for update to authenticated
    using (app.is_member(server_id)) with check (app.has_perm(server_id, 'manage_extensions'));
create policy server_extensions_delete on public.server_extensions for delete to authenticated
    using (app.is_member(server_id));

-- The marketplace is readable by id too, so unlisted extensions can be installed.
grant select on public.extensions, public.extension_votes, public.extension_slash_commands,
    public.extension_panel_states to authenticated;
create policy extensions_select on public.extensions for select to authenticated using (true);
create policy extension_votes_select on public.extension_votes for select to authenticated using (true);
create policy extension_slash_commands_select on public.extension_slash_commands
    for select to authenticated using (true);
create policy extension_panel_states_select on public.extension_panel_states for select to authenticated
    using (app.is_member(server_id) and (user_id is null or user_id = app.me()));

-- Who sits in a voice channel is seen by those who can see the channel, and
-- always by the participant.
grant select, insert, update, delete on public.voice_participants to authenticated;
create policy voice_participants_select on public.voice_participants for select to authenticated
    using (user_id = app.me() or app.channel_visible(channel_id));
create policy voice_participants_insert on public.voice_participants for insert to authenticated
    with check (user_id = app.me());
create policy voice_participants_update on public.voice_participants for update to authenticated
    using (user_id = app.me() or app.channel_visible(channel_id)) with check (user_id = app.me());
create policy voice_participants_delete on public.voice_participants for delete to authenticated
    using (user_id = app.me() or app.channel_visible(channel_id));
