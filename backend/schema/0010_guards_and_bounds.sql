-- Tighter guards: a ban and a join of the same user take turns, moderation
-- reads the channel's own rights, and names, orders and avatar paths keep to
-- what their rows may hold.

-- A join and a ban of one user in one server hold this lock until they end,
-- so neither decides on what the other has not yet committed. Each statement
-- after it reads afresh, so whoever waited sees the other's rows.
create or replace function app.lock_membership(p_server uuid, p_user uuid) returns void
language sql as $$
    select pg_advisory_xact_lock(hashtext('membership ' || p_server::text), hashtext(p_user::text))
$$;

create or replace function app.guard_member() returns trigger
language plpgsql as $$
declare
    v_me uuid := app.me();
begin
    if not app.is_client() then
        return coalesce(new, old);
    end if;
    if tg_op = 'INSERT' then
        if new.user_id is distinct from v_me then
            perform app.deny('you can only add yourself');
        end if;
        perform app.lock_membership(new.server_id, v_me);
        perform app.check_join(new.server_id, v_me, null);
        new.joined_at := now();
        return new;
    end if;
    if tg_op = 'UPDATE' then
        perform app.deny('memberships cannot be changed');
    end if;
    if app.is_owner(old.server_id, old.user_id) then
        perform app.deny('the owner cannot leave or be removed');
    end if;
    if old.user_id is distinct from v_me
       and (not app.has_perm(old.server_id, 'kick')
            or app.highest_position(old.server_id, v_me) <= app.highest_position(old.server_id, old.user_id)) then
        perform app.deny('Kick Members and a higher role are required');
    end if;
    return old;
end
$$;

create or replace function public.join_server(p_code text)
returns uuid
language plpgsql security definer set search_path = public, pg_temp as $$
declare
    v_me uuid := app.me();
    v_code text := btrim(p_code);
    v_server uuid;
begin
    if v_me is null then
        perform app.deny('not signed in');
    end if;
    select server_id into v_server from public.server_invites where code = v_code;
    if v_server is not null then
        perform app.lock_membership(v_server, v_me);
    end if;
    perform app.check_join(v_server, v_me, v_code);
    insert into public.server_members (server_id, user_id) values (v_server, v_me) on conflict do nothing;
    return v_server;
end
$$;

-- Trusted writers (the service role) ban under the same lock, so the removal
-- of the membership after the insert sees a join that committed meanwhile.
create or replace function app.guard_ban() returns trigger
language plpgsql as $$
declare
    v_me uuid := app.me();
begin
    if tg_op = 'INSERT' then
        perform app.lock_membership(new.server_id, new.user_id);
    end if;
    if not app.is_client() then
        return coalesce(new, old);
    end if;
    if tg_op = 'DELETE' then
        if not app.has_perm(old.server_id, 'ban') then
            perform app.deny('Ban Members is required');
        end if;
        return old;
    end if;
    if not app.has_perm(new.server_id, 'ban') then
        perform app.deny('Ban Members is required');
    end if;
    if app.is_owner(new.server_id, new.user_id) or new.user_id = v_me
       or app.highest_position(new.server_id, v_me) <= app.highest_position(new.server_id, new.user_id) then
        perform app.deny('you can only ban members below your highest role');
    end if;
    new.banned_by := v_me;
    new.reason := nullif(btrim(new.reason), '');
    new.created_at := now();
    return new;
end
$$;

-- Deleting another's message needs Manage Messages in its channel, where an
-- override may take it away.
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
        if old.user_id is distinct from v_me and not app.has_channel_perm(old.channel_id, 'manage_messages') then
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

-- What a slash command needs in the channel it names: what a message there
-- needs.
create or replace function app.may_command_in(p_channel uuid, p_server uuid) returns boolean
language sql stable as $$
    select coalesce(app.channel_server(p_channel) = p_server, false)
       and app.channel_visible(p_channel)
       and app.has_channel_perm(p_channel, 'send')
$$;

-- Names, descriptions and reasons are bounded as display names and messages
-- are. Rows stored before keep what they hold (not valid); every write from
-- now on is checked.
alter table public.servers add constraint servers_name_length
    check (char_length(btrim(name)) between 1 and 100) not valid;
alter table public.channels add constraint channels_name_length
    check (char_length(btrim(name)) between 1 and 100) not valid;
alter table public.channels add constraint channels_description_length
    check (char_length(description) <= 1024) not valid;
alter table public.channel_categories add constraint channel_categories_name_length
    check (char_length(name) <= 100) not valid;
alter table public.server_roles add constraint server_roles_name_length
    check (char_length(name) <= 100) not valid;
alter table public.server_bans add constraint server_bans_reason_length
    check (char_length(reason) <= 512) not valid;
alter table public.server_extensions add constraint server_extensions_update_reason_length
    check (char_length(update_reason) <= 512) not valid;

-- The server's channels or categories (p_kind) in the order of p_order, each
-- once; other ids drop out.
create or replace function app.listed_rows(p_kind text, p_server uuid, p_order uuid[]) returns uuid[]
language sql stable security definer set search_path = public, pg_temp as $$
    select coalesce(array(
        select o.r from unnest(p_order) with ordinality as o(r, n)
        where case p_kind
            when 'channels' then exists (select 1 from public.channels c where c.id = o.r and c.server_id = p_server)
            when 'categories' then exists (select 1 from public.channel_categories c
                                            where c.id = o.r and c.server_id = p_server)
        end
        group by o.r order by min(o.n)), '{}')
$$;

-- The display orders keep the server's own ids, and the default role stays
-- first in the role order.
create or replace function app.guard_server() returns trigger
language plpgsql as $$
declare
    v_me uuid := app.me();
begin
    if not app.is_client() then
        if tg_op = 'UPDATE' then
            new.updated_at := now();
            return new;
        end if;
        return old;
    end if;
    if tg_op = 'DELETE' then
        if old.owner_id is distinct from v_me then
            perform app.deny('only the owner can delete a server');
        end if;
        return old;
    end if;
    if new.id <> old.id or new.created_at <> old.created_at then
        perform app.deny('id and created_at cannot be changed');
    end if;
    if (new.name, new.icon_url) is distinct from (old.name, old.icon_url)
       and not app.has_perm(old.id, 'manage_server') then
        perform app.deny('Manage Server is required');
    end if;
    if (new.channel_order, new.category_order) is distinct from (old.channel_order, old.category_order) then
        if not app.has_perm(old.id, 'manage_channels') then
            perform app.deny('Manage Channels is required');
        end if;
        new.channel_order := app.listed_rows('channels', old.id, new.channel_order);
        new.category_order := app.listed_rows('categories', old.id, new.category_order);
    end if;
    if new.role_order is distinct from old.role_order then
        if not app.has_perm(old.id, 'manage_roles') then
            perform app.deny('Manage Roles is required');
        end if;
        new.role_order := app.listed_roles(old.id, new.role_order);
        if new.role_order[1] is distinct from (select id from public.server_roles
                                               where server_id = old.id and is_default) then
            raise exception using errcode = '23514', message = 'the default role stays first in the role order';
        end if;
        if not app.is_owner(old.id)
           and not app.keeps_upper_roles(old.id, app.listed_roles(old.id, old.role_order), new.role_order) then
            perform app.deny('you can only reorder roles below your highest role');
        end if;
    end if;
    if new.owner_id <> old.owner_id
       and (old.owner_id is distinct from v_me or not app.is_member(old.id, new.owner_id)) then
        perform app.deny('only the owner can hand the server to a member');
    end if;
    new.updated_at := now();
    return new;
end
$$;

-- A voice channel keeps its type while anyone sits in it. A seat is taken
-- under a share lock of its channel row, so a type change waits for it (and
-- then sees it) or a seat taken meanwhile finds the channel changed.
create or replace function app.lock_voice_channel(p_channel uuid) returns boolean
language plpgsql security definer set search_path = public, pg_temp as $$
begin
    perform 1 from public.channels where id = p_channel and type = 'voice' for share;
    return found;
end
$$;

create or replace function app.keep_occupied_voice() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
    if old.type = 'voice' and new.type <> 'voice'
       and exists (select 1 from public.voice_participants where channel_id = old.id) then
        raise exception using errcode = '23514',
            message = 'a voice channel cannot change its type while people are in it';
    end if;
    return new;
end
$$;

create trigger keep_occupied_voice before update of type on public.channels
    for each row execute function app.keep_occupied_voice();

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
        if not app.lock_voice_channel(new.channel_id) then
            raise exception using errcode = '23514', message = 'the channel is not a voice channel';
        end if;
        if not app.channel_visible(new.channel_id) or not app.has_channel_perm(new.channel_id, 'connect') then
            perform app.deny('Connect is required');
        end if;
    end if;
    return coalesce(new, old);
end
$$;

-- A profile's picture is a file in the user's own avatar folder
-- ("avatars/<users.id>/<name>", where uploads of that user land).
create or replace function app.is_own_avatar_path(p_path text, p_user uuid) returns boolean
language sql immutable as $$
    select p_path is null
        or (starts_with(p_path, 'avatars/' || p_user::text || '/')
            and substr(p_path, char_length('avatars/' || p_user::text || '/') + 1) !~ '^(\.\.?)?$|/')
$$;

create or replace function app.guard_users() returns trigger
language plpgsql as $$
declare
    v_me uuid := app.me();
begin
    if not app.is_client() then
        return new;
    end if;
    if old.id is distinct from v_me then
        perform app.deny('only your own profile can be changed');
    end if;
    if new.id <> old.id or new.auth_id is distinct from old.auth_id or new.username <> old.username
       or new.is_bot <> old.is_bot or new.created_at <> old.created_at then
        perform app.deny('id, auth_id, username, is_bot and created_at cannot be changed');
    end if;
    if new.avatar_path is distinct from old.avatar_path and not app.is_own_avatar_path(new.avatar_path, old.id) then
        perform app.deny('the avatar must be a file in your own avatar folder');
    end if;
    -- The rail order may only name servers the user belongs to.
    if new.server_order is distinct from old.server_order then
        new.server_order := coalesce(array(
            select s from unnest(new.server_order) with ordinality as o(s, n)
            where app.is_member(s, v_me)
            group by s order by min(n)), '{}');
    end if;
    if new.last_seen is distinct from old.last_seen or new.status is distinct from old.status then
        new.last_seen := now();
    end if;
    return new;
end
$$;

grant execute on all functions in schema app to anon, authenticated, service_role;
revoke all on function app.channel_viewers(uuid, uuid[]) from public, anon, authenticated, service_role;
