-- Servers, members, bans, channels, categories, roles, overrides and invites.

-- Every server gets its default role, first in its role order, created with the
-- server so the returned row already names it.
create or replace function app.prepare_server() returns trigger
language plpgsql as $$
begin
    if app.is_client() and new.owner_id is distinct from app.me() then
        perform app.deny('a new server must be owned by you');
    end if;
    if app.is_client() then
        new.channel_order := '{}';
        new.category_order := '{}';
        new.created_at := now();
    end if;
    new.role_order := array[gen_random_uuid()];
    new.updated_at := now();
    return new;
end
$$;

create or replace function app.create_default_role() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
    insert into public.server_roles (id, server_id, name, color, permissions, is_default)
    values (new.role_order[1], new.id, '@everyone', null, 933505, true);
    return null;
end
$$;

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
    if (new.channel_order, new.category_order) is distinct from (old.channel_order, old.category_order)
       and not app.has_perm(old.id, 'manage_channels') then
        perform app.deny('Manage Channels is required');
    end if;
    if new.role_order is distinct from old.role_order and not app.has_perm(old.id, 'manage_roles') then
        perform app.deny('Manage Roles is required');
    end if;
    if new.owner_id <> old.owner_id
       and (old.owner_id is distinct from v_me or not app.is_member(old.id, new.owner_id)) then
        perform app.deny('only the owner can hand the server to a member');
    end if;
    new.updated_at := now();
    return new;
end
$$;

create trigger prepare_server before insert on public.servers
    for each row execute function app.prepare_server();
create trigger create_default_role after insert on public.servers
    for each row execute function app.create_default_role();
create trigger guard_server before update or delete on public.servers
    for each row execute function app.guard_server();

-- Joining needs a live invite for this user (or ownership) and no ban.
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
        if app.is_banned(new.server_id, v_me) then
            perform app.deny('you are banned from this server');
        end if;
        if not app.is_owner(new.server_id, v_me) and not app.has_live_invite(new.server_id, v_me) then
            perform app.deny('a valid invite is required');
        end if;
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

create or replace function app.has_live_invite(p_server uuid, p_user uuid) returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
    select exists (
        select 1 from public.server_invites
        where server_id = p_server
          and (recipient_id is null or recipient_id = p_user)
          and (expires_at is null or expires_at > now()))
$$;

create or replace function app.has_direct_invite(p_server uuid, p_user uuid default app.me()) returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
    select exists (select 1 from public.server_invites where server_id = p_server and recipient_id = p_user)
$$;

-- The rail order follows memberships; a departure also ends the user's voice
-- presence in that server.
create or replace function app.follow_membership() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
    if tg_op = 'INSERT' then
        update public.users set server_order = array_append(server_order, new.server_id)
        where id = new.user_id and not (new.server_id = any (server_order));
        return null;
    end if;
    update public.users set server_order = array_remove(server_order, old.server_id)
    where id = old.user_id and old.server_id = any (server_order);
    delete from public.voice_participants v using public.channels c
    where v.user_id = old.user_id and c.id = v.channel_id and c.server_id = old.server_id;
    return null;
end
$$;

create trigger guard_member before insert or update or delete on public.server_members
    for each row execute function app.guard_member();
create trigger follow_membership after insert or delete on public.server_members
    for each row execute function app.follow_membership();

create or replace function app.guard_ban() returns trigger
language plpgsql as $$
declare
    v_me uuid := app.me();
begin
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

create or replace function app.remove_banned_member() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
    delete from public.server_members where server_id = new.server_id and user_id = new.user_id;
    return null;
end
$$;

create trigger guard_ban before insert or delete on public.server_bans
    for each row execute function app.guard_ban();
create trigger remove_banned_member after insert on public.server_bans
    for each row execute function app.remove_banned_member();

-- Channels and categories need Manage Channels; a channel's category must be
-- one of its own server's.
create or replace function app.guard_channel() returns trigger
language plpgsql as $$
begin
    if tg_op <> 'DELETE' and new.category_id is not null and not exists (
        select 1 from public.channel_categories where id = new.category_id and server_id = new.server_id) then
        raise exception using errcode = '23514',
            message = 'the category belongs to another server';
    end if;
    if not app.is_client() then
        return coalesce(new, old);
    end if;
    if not app.has_perm(coalesce(old.server_id, new.server_id), 'manage_channels') then
        perform app.deny('Manage Channels is required');
    end if;
    if tg_op = 'UPDATE' and (new.id <> old.id or new.server_id <> old.server_id) then
        perform app.deny('a channel cannot move to another server');
    end if;
    return coalesce(new, old);
end
$$;

create trigger guard_channel before insert or update or delete on public.channels
    for each row execute function app.guard_channel();

create or replace function app.guard_category() returns trigger
language plpgsql as $$
begin
    if not app.is_client() then
        return coalesce(new, old);
    end if;
    if not app.has_perm(coalesce(old.server_id, new.server_id), 'manage_channels') then
        perform app.deny('Manage Channels is required');
    end if;
    if tg_op = 'UPDATE' and (new.id <> old.id or new.server_id <> old.server_id) then
        perform app.deny('a category cannot move to another server');
    end if;
    return coalesce(new, old);
end
$$;

create trigger guard_category before insert or update or delete on public.channel_categories
    for each row execute function app.guard_category();

-- Category changes touch the server row, which other clients watch, so they
-- reload their categories.
create or replace function app.touch_server() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
    update public.servers set updated_at = now() where id = coalesce(new.server_id, old.server_id);
    return null;
end
$$;

create trigger touch_server after insert or update or delete on public.channel_categories
    for each row execute function app.touch_server();

-- Deleted ids leave the display orders.
create or replace function app.prune_orders() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
    update public.servers set
        channel_order = array_remove(channel_order, old.id),
        category_order = array_remove(category_order, old.id),
        role_order = array_remove(role_order, old.id)
    where id = old.server_id
      and old.id = any (channel_order || category_order || role_order);
    return null;
end
$$;

create trigger prune_orders after delete on public.channels
    for each row execute function app.prune_orders();
create trigger prune_orders after delete on public.channel_categories
    for each row execute function app.prune_orders();
create trigger prune_orders after delete on public.server_roles
    for each row execute function app.prune_orders();

-- Roles: Manage Roles, and a non-owner only touches roles below their own
-- highest (the default role excepted for edits). The default role stays.
create or replace function app.guard_role() returns trigger
language plpgsql as $$
declare
    v_server uuid := coalesce(old.server_id, new.server_id);
begin
    if not app.is_client() then
        return coalesce(new, old);
    end if;
    if not app.has_perm(v_server, 'manage_roles') then
        perform app.deny('Manage Roles is required');
    end if;
    if tg_op = 'INSERT' then
        new.is_default := false;
        new.created_at := now();
        return new;
    end if;
    if tg_op = 'DELETE' and old.is_default then
        perform app.deny('the default role cannot be deleted');
    end if;
    if not app.is_owner(v_server) and not (tg_op = 'UPDATE' and old.is_default)
       and app.role_position(old.id) >= app.highest_position(v_server) then
        perform app.deny('you can only change roles below your highest role');
    end if;
    if tg_op = 'UPDATE' and (new.id <> old.id or new.server_id <> old.server_id
                             or new.is_default <> old.is_default or new.created_at <> old.created_at) then
        perform app.deny('id, server, default flag and created_at cannot be changed');
    end if;
    return coalesce(new, old);
end
$$;

create trigger guard_role before insert or update or delete on public.server_roles
    for each row execute function app.guard_role();

create or replace function app.member_server(p_member uuid) returns uuid
language sql stable security definer set search_path = public, pg_temp as $$
    select server_id from public.server_members where id = p_member
$$;

create or replace function app.role_server(p_role uuid) returns uuid
language sql stable security definer set search_path = public, pg_temp as $$
    select server_id from public.server_roles where id = p_role
$$;

create or replace function app.guard_member_role() returns trigger
language plpgsql as $$
declare
    v_row public.member_roles := coalesce(new, old);
    v_server uuid := app.member_server(v_row.member_id);
begin
    if tg_op = 'UPDATE' then
        perform app.deny('role assignments cannot be changed');
    end if;
    if tg_op = 'INSERT' and (v_server is distinct from app.role_server(v_row.role_id)
        or exists (select 1 from public.server_roles where id = v_row.role_id and is_default)) then
        raise exception using errcode = '23514',
            message = 'the role must be a non-default role of the member''s server';
    end if;
    if not app.is_client() then
        return v_row;
    end if;
    if not app.has_perm(v_server, 'manage_roles') then
        perform app.deny('Manage Roles is required');
    end if;
    if not app.is_owner(v_server) and app.role_position(v_row.role_id) >= app.highest_position(v_server) then
        perform app.deny('you can only assign roles below your highest role');
    end if;
    return v_row;
end
$$;

create trigger guard_member_role before insert or update or delete on public.member_roles
    for each row execute function app.guard_member_role();

create or replace function app.guard_override() returns trigger
language plpgsql as $$
declare
    v_row public.channel_permission_overrides := coalesce(new, old);
    v_server uuid := app.channel_server(v_row.channel_id);
begin
    if tg_op <> 'DELETE' and v_server is distinct from app.role_server(v_row.role_id) then
        raise exception using errcode = '23514',
            message = 'the role belongs to another server than the channel';
    end if;
    if not app.is_client() then
        return v_row;
    end if;
    if not app.has_perm(v_server, 'manage_channels') then
        perform app.deny('Manage Channels is required');
    end if;
    if not app.is_owner(v_server) and app.role_position(v_row.role_id) >= app.highest_position(v_server) then
        perform app.deny('you can only override roles below your highest role');
    end if;
    if tg_op = 'UPDATE' and (new.channel_id, new.role_id) <> (old.channel_id, old.role_id) then
        perform app.deny('an override cannot move');
    end if;
    return v_row;
end
$$;

create trigger guard_override before insert or update or delete on public.channel_permission_overrides
    for each row execute function app.guard_override();

create or replace function app.guard_invite() returns trigger
language plpgsql as $$
begin
    if not app.is_client() then
        return coalesce(new, old);
    end if;
    if not app.has_perm(coalesce(old.server_id, new.server_id), 'manage_invites') then
        perform app.deny('Manage Invites is required');
    end if;
    if tg_op = 'INSERT' then
        if new.created_by is distinct from app.me() then
            perform app.deny('an invite must be created by you');
        end if;
        new.created_at := now();
    elsif tg_op = 'UPDATE' and (new.id, new.server_id, new.created_by, new.code, new.recipient_id, new.created_at)
            is distinct from (old.id, old.server_id, old.created_by, old.code, old.recipient_id, old.created_at) then
        perform app.deny('only the expiry of an invite can change');
    end if;
    return coalesce(new, old);
end
$$;

create trigger guard_invite before insert or update or delete on public.server_invites
    for each row execute function app.guard_invite();
