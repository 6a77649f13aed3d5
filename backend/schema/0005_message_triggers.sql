-- Messages, direct messages, reactions, read marks, extensions and voice.

create or replace function app.guard_message() returns trigger
language plpgsql as $$
declare
    v_me uuid := app.me();
begin
    if not app.is_client() then
        return coalesce(new, old);
    end if;
    if tg_op = 'INSERT' then
        if new.user_id is distinct from v_me then
            perform app.deny('a message must be sent as you');
        end if;
        if not app.channel_visible(new.channel_id) or not app.has_channel_perm(new.channel_id, 'send') then
            perform app.deny('Send Messages is required');
        end if;
        if coalesce(jsonb_array_length(new.attachments), 0) > 0
           and not app.has_channel_perm(new.channel_id, 'attach') then
            perform app.deny('Attach Files is required');
        end if;
        new.pinned_at := null;
        new.pinned_by := null;
        new.created_at := now();
        return new;
    end if;
    if tg_op = 'DELETE' then
        if old.user_id is distinct from v_me
           and not app.has_perm(app.channel_server(old.channel_id), 'manage_messages') then
            perform app.deny('only the author or Manage Messages can delete a message');
        end if;
        return old;
    end if;
    if (new.id, new.channel_id, new.user_id, new.created_at, new.reply_to)
       is distinct from (old.id, old.channel_id, old.user_id, old.created_at, old.reply_to) then
        perform app.deny('only the content, attachments and pin of a message can change');
    end if;
    if (new.content, new.attachments) is distinct from (old.content, old.attachments)
       and old.user_id is distinct from v_me then
        perform app.deny('only the author can edit a message');
    end if;
    -- An edit may drop attachments anywhere, but adds them only with Attach Files.
    if not coalesce(old.attachments, '[]') @> coalesce(new.attachments, '[]')
       and not app.has_channel_perm(old.channel_id, 'attach') then
        perform app.deny('Attach Files is required');
    end if;
    if (new.pinned_at, new.pinned_by) is distinct from (old.pinned_at, old.pinned_by) then
        if not app.has_channel_perm(old.channel_id, 'pin') then
            perform app.deny('Pin Messages is required');
        end if;
        perform app.check_pin(new.pinned_at, new.pinned_by, v_me);
        new.pinned_at := case when new.pinned_at is null then null else now() end;
    end if;
    return new;
end
$$;

create or replace function app.check_pin(p_at timestamptz, p_by uuid, p_me uuid) returns void
language plpgsql as $$
begin
    if not ((p_at is null and p_by is null) or (p_at is not null and p_by = p_me)) then
        perform app.deny('a pin is set by you, and cleared together with its author');
    end if;
end
$$;

create trigger guard_message before insert or update or delete on public.messages
    for each row execute function app.guard_message();

-- Direct messages need an accepted friendship, or a shared server with no block.
create or replace function app.may_message(p_sender uuid, p_recipient uuid) returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
    select case app.friendship_status(p_sender, p_recipient)
        when 'accepted' then true
        when 'blocked' then false
        else app.shares_server(p_sender, p_recipient)
    end
$$;

create or replace function app.guard_direct_message() returns trigger
language plpgsql as $$
declare
    v_me uuid := app.me();
begin
    if not app.is_client() then
        return coalesce(new, old);
    end if;
    if tg_op = 'INSERT' then
        if new.sender_id is distinct from v_me then
            perform app.deny('a message must be sent as you');
        end if;
        if not app.may_message(new.sender_id, new.recipient_id) then
            perform app.deny('direct messages need a friendship or a shared server');
        end if;
        new.pinned_at := null;
        new.pinned_by := null;
        new.created_at := now();
        return new;
    end if;
    if tg_op = 'DELETE' then
        if old.sender_id is distinct from v_me then
            perform app.deny('only the sender can delete a direct message');
        end if;
        return old;
    end if;
    if (new.id, new.sender_id, new.recipient_id, new.created_at, new.reply_to)
       is distinct from (old.id, old.sender_id, old.recipient_id, old.created_at, old.reply_to) then
        perform app.deny('only the content, attachments and pin of a message can change');
    end if;
    if (new.content, new.attachments) is distinct from (old.content, old.attachments)
       and old.sender_id is distinct from v_me then
        perform app.deny('only the sender can edit a message');
    end if;
    if (new.pinned_at, new.pinned_by) is distinct from (old.pinned_at, old.pinned_by) then
        perform app.check_pin(new.pinned_at, new.pinned_by, v_me);
        new.pinned_at := case when new.pinned_at is null then null else now() end;
    end if;
    return new;
end
$$;

create trigger guard_direct_message before insert or update or delete on public.direct_messages
    for each row execute function app.guard_direct_message();

-- Reactions have no foreign key to their message, so they go with it here.
create or replace function app.remove_reactions() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
    delete from public.message_reactions where message_id = old.id and message_table = tg_table_name;
    return null;
end
$$;

create trigger remove_reactions after delete on public.messages
    for each row execute function app.remove_reactions();
create trigger remove_reactions after delete on public.direct_messages
    for each row execute function app.remove_reactions();

create or replace function app.guard_reaction() returns trigger
language plpgsql as $$
begin
    if not app.is_client() then
        return coalesce(new, old);
    end if;
    if tg_op = 'DELETE' then
        if old.user_id is distinct from app.me() then
            perform app.deny('only your own reactions can be removed');
        end if;
        return old;
    end if;
    if new.user_id is distinct from app.me() then
        perform app.deny('a reaction must be yours');
    end if;
    if not app.message_visible(new.message_id, new.message_table) then
        perform app.deny('the message is not visible to you');
    end if;
    if new.message_table = 'messages' and not app.has_channel_perm(
            (select channel_id from public.messages where id = new.message_id), 'send') then
        perform app.deny('Send Messages is required');
    end if;
    new.created_at := now();
    return new;
end
$$;

create trigger guard_reaction before insert or delete on public.message_reactions
    for each row execute function app.guard_reaction();

-- Own-row tables: the row must be the caller's. Read marks take the server's
-- clock, which is the clock message times come from.
create or replace function app.guard_own_row() returns trigger
language plpgsql as $$
begin
    if not app.is_client() then
        return coalesce(new, old);
    end if;
    if (tg_op <> 'INSERT' and old.user_id is distinct from app.me())
       or (tg_op <> 'DELETE' and new.user_id is distinct from app.me()) then
        perform app.deny('only your own settings can be changed');
    end if;
    if tg_op <> 'DELETE' and tg_table_name in ('channel_last_read', 'dm_last_read') then
        new.last_read_at := now();
    end if;
    return coalesce(new, old);
end
$$;

create trigger guard_own_row before insert or update or delete on public.channel_last_read
    for each row execute function app.guard_own_row();
create trigger guard_own_row before insert or update or delete on public.dm_last_read
    for each row execute function app.guard_own_row();
create trigger guard_own_row before insert or update or delete on public.dm_muted
    for each row execute function app.guard_own_row();
create trigger guard_own_row before insert or update or delete on public.channel_notification_settings
    for each row execute function app.guard_own_row();
create trigger guard_own_row before insert or update or delete on public.server_notification_settings
    for each row execute function app.guard_own_row();
create trigger guard_own_row before insert or update or delete on public.push_subscriptions
    for each row execute function app.guard_own_row();

-- Installations need Manage Extensions; the extension's bot joins and leaves
-- with it, and its panel states go when it is removed.
create or replace function app.follow_installation() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
declare
    v_bot uuid;
begin
    if tg_op = 'INSERT' then
        select bot_user_id into v_bot from public.extensions where id = new.extension_id;
        if v_bot is not null then
            insert into public.server_members (server_id, user_id) values (new.server_id, v_bot)
            on conflict do nothing;
        end if;
        return null;
    end if;
    select bot_user_id into v_bot from public.extensions where id = old.extension_id;
    delete from public.server_members where server_id = old.server_id and user_id = v_bot;
    delete from public.extension_panel_states where server_id = old.server_id and extension_id = old.extension_id;
    return null;
end
$$;

create trigger guard_installation before insert or update or delete on public.server_extensions
    for each row execute function app.guard_server_row(
        'manage_extensions', 'id', 'server_id', 'extension_id', 'created_at');
create trigger follow_installation after insert or delete on public.server_extensions
    for each row execute function app.follow_installation();

-- A voice row is the caller's own, in a voice channel of a server they belong
-- to, with Connect there.
create or replace function app.guard_voice() returns trigger
language plpgsql as $$
begin
    if tg_op <> 'DELETE' then
        new.updated_at := now();
    end if;
    if not app.is_client() then
        return coalesce(new, old);
    end if;
    if coalesce(old.user_id, new.user_id) is distinct from app.me()
       or (tg_op = 'UPDATE' and new.user_id <> old.user_id) then
        perform app.deny('only your own voice state can be changed');
    end if;
    if tg_op <> 'DELETE' then
        if not exists (select 1 from public.channels where id = new.channel_id and type = 'voice') then
            raise exception using errcode = '23514', message = 'the channel is not a voice channel';
        end if;
        if not app.channel_visible(new.channel_id) or not app.has_channel_perm(new.channel_id, 'connect') then
            perform app.deny('Connect is required');
        end if;
    end if;
    return coalesce(new, old);
end
$$;

create trigger guard_voice before insert or update or delete on public.voice_participants
    for each row execute function app.guard_voice();
