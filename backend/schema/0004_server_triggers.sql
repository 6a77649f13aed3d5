-- Servers, members, bans, channels, categories, roles, overrides and invites.

-- Rows of a server that clients change with one server permission, named by
-- the trigger's first argument; the further arguments name the columns an
-- update leaves alone. A client's insert takes the server's clock.
create or replace function app.guard_server_row() returns trigger
language plpgsql as $$
declare
    v_old jsonb := to_jsonb(old);
    v_new jsonb := to_jsonb(new);
begin
    if not app.is_client() then
        return coalesce(new, old);
    end if;
    if not app.has_perm((coalesce(v_old, v_new) ->> 'server_id')::uuid, tg_argv[0]) then
        perform app.deny(initcap(replace(tg_argv[0], '_', ' ')) || ' is required');
    end if;
    if tg_op = 'UPDATE' then
        for i in 1 .. tg_nargs - 1 loop
            if v_new -> tg_argv[i] is distinct from v_old -> tg_argv[i] then
                perform app.deny(tg_argv[i] || ' cannot change');
            end if;
        end loop;
    elsif tg_op = 'INSERT' and v_new ? 'created_at' then
        new := jsonb_populate_record(new, jsonb_build_object('created_at', now()));
    end if;
    return coalesce(new, old);
end
$$;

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
    if new.role_order is distinct from old.role_order then
        if not app.has_perm(old.id, 'manage_roles') then
            perform app.deny('Manage Roles is required');
        end if;
        new.role_order := app.listed_roles(old.id, new.role_order);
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

-- The server's roles in the order of p_order, each once; other ids drop out.
create or replace function app.listed_roles(p_server uuid, p_order uuid[]) returns uuid[]
language sql stable security definer set search_path = public, pg_temp as $$
    select coalesce(array(
        select o.r from unnest(p_order) with ordinality as o(r, n)
        join public.server_roles sr on sr.id = o.r and sr.server_id = p_server
        group by o.r order by min(o.n)), '{}')
$$;

-- Whether a reorder keeps every role at or above the actor's highest where it
-- was: every listed role stays listed, and those roles stay on top in their
-- order. An unlisted role ranks above all, so listing it keeps its rank only
-- on top, after those roles.
create or replace function app.keeps_upper_roles(p_server uuid, p_old uuid[], p_new uuid[]) returns boolean
language sql stable as $$
    select array(select r from unnest(l.old_order) as r order by r) = array(select r from unnest(p_new) as r order by r)
       and p_new[cardinality(p_new) - cardinality(t.upper) + 1:] = t.upper
    from (select p_old || array(select o.r from unnest(p_new) with ordinality as o(r, n)
                                where not (o.r = any (p_old)) order by o.n) as old_order) l,
         lateral (select array(select o.r from unnest(l.old_order) with ordinality as o(r, n)
                               where app.role_position(o.r) >= app.highest_position(p_server)
                               order by o.n) as upper) t
$$;

create trigger prepare_server before insert on public.servers
    for each row execute function app.prepare_server();
create trigger create_default_role after insert on public.servers
    for each row execute function app.create_default_role();
create trigger guard_server before update or delete on public.servers
    for each row execute function app.guard_server();

-- A client adds only itself, and only as the owner or the recipient of a live
-- direct invite; with a general invite's code it joins through join_server.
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

-- Joining needs no ban and one of: ownership, a live direct invite for the
-- user, or the code of a live general invite of that server. Knowing a
-- server's id is not enough.
create or replace function app.check_join(p_server uuid, p_user uuid, p_code text) returns void
language plpgsql stable security definer set search_path = public, pg_temp as $$
begin
    if app.is_banned(p_server, p_user) then
        perform app.deny('you are banned from this server');
    end if;
    if not app.is_owner(p_server, p_user) and not exists (
        select 1 from public.server_invites
        where server_id = p_server
          and (recipient_id = p_user or (recipient_id is null and code = p_code))
          and (expires_at is null or expires_at > now())) then
        perform app.deny('a valid invite is required');
    end if;
end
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

-- Channels and categories need Manage Channels and stay in their server; a
-- channel's category must be one of its own server's.
create or replace function app.check_channel_category() returns trigger
language plpgsql as $$
begin
    if new.category_id is not null and not exists (
        select 1 from public.channel_categories where id = new.category_id and server_id = new.server_id) then
        raise exception using errcode = '23514',
            message = 'the category belongs to another server';
    end if;
    return new;
end
$$;

create trigger check_channel_category before insert or update on public.channels
    for each row execute function app.check_channel_category();
create trigger guard_channel before insert or update or delete on public.channels
    for each row execute function app.guard_server_row('manage_channels', 'id', 'server_id');
create trigger guard_category before insert or update or delete on public.channel_categories
    for each row execute function app.guard_server_row('manage_channels', 'id', 'server_id');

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

-- Roles need Manage Roles, and below the owner an actor changes only roles
-- under their own highest (the default role excepted for edits) and sets or
-- clears only bits they hold: nobody hands out more than they have. The
-- default role stays.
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
    if tg_op = 'DELETE' and old.is_default then
        perform app.deny('the default role cannot be deleted');
    end if;
    if tg_op = 'UPDATE' and (new.id <> old.id or new.server_id <> old.server_id
                             or new.is_default <> old.is_default or new.created_at <> old.created_at) then
        perform app.deny('id, server, default flag and created_at cannot be changed');
    end if;
    if tg_op = 'INSERT' then
        new.is_default := false;
        new.created_at := now();
    end if;
    if app.is_owner(v_server) then
        return coalesce(new, old);
    end if;
    -- A new role is listed just above the default role (list_new_role).
    if (tg_op = 'INSERT' and app.highest_position(v_server) < 2)
       or (tg_op <> 'INSERT' and not old.is_default
           and app.role_position(old.id) >= app.highest_position(v_server)) then
        perform app.deny('you can only change roles below your highest role');
    end if;
    if tg_op <> 'DELETE'
       and (new.permissions # coalesce(old.permissions, 0)) & ~app.server_mask(v_server) <> 0 then
        perform app.deny('you can only grant or take away permissions you hold');
    end if;
    return coalesce(new, old);
end
$$;

-- Every role is listed, so that none ranks above all by being missing: a new
-- one goes just above the default role, where the client puts it too.
create or replace function app.list_new_role() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
    update public.servers set role_order = role_order[1:1] || new.id || role_order[2:]
    where id = new.server_id and not (new.id = any (role_order));
    return null;
end
$$;

create trigger guard_role before insert or update or delete on public.server_roles
    for each row execute function app.guard_role();
create trigger list_new_role after insert on public.server_roles
    for each row execute function app.list_new_role();

create or replace function app.member_server(p_member uuid) returns uuid
language sql stable security definer set search_path = public, pg_temp as $$
    select server_id from public.server_members where id = p_member
$$;

create or replace function app.member_user(p_member uuid) returns uuid
language sql stable security definer set search_path = public, pg_temp as $$
    select user_id from public.server_members where id = p_member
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
    -- Acting on a member is ranked too: nobody but the owner changes the roles
    -- of the owner, of themselves or of anyone at or above their own rank.
    if not app.is_owner(v_server)
       and app.highest_position(v_server, app.member_user(v_row.member_id)) >= app.highest_position(v_server) then
        perform app.deny('you can only change the roles of members below your highest role');
    end if;
    if tg_op = 'INSERT' and not app.is_owner(v_server)
       and (select permissions from public.server_roles where id = v_row.role_id) & ~app.server_mask(v_server) <> 0 then
        perform app.deny('you can only assign roles whose permissions you hold');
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
    v_was public.channel_permission_overrides;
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
    -- As with roles: below the owner nobody sets or clears a bit they lack.
    -- An upsert arrives as an insert first: it is judged against the stored row.
    if tg_op = 'INSERT' then
        select * into v_was from public.channel_permission_overrides
        where channel_id = new.channel_id and role_id = new.role_id;
    else
        v_was := old;
    end if;
    if not app.is_owner(v_server)
       and ((coalesce(new.allow, 0) # coalesce(v_was.allow, 0)) | (coalesce(new.deny, 0) # coalesce(v_was.deny, 0)))
           & ~app.server_mask(v_server) <> 0 then
        perform app.deny('you can only override permissions you hold');
    end if;
    return v_row;
end
$$;

create trigger guard_override before insert or update or delete on public.channel_permission_overrides
    for each row execute function app.guard_override();

-- Only the expiry of an invite changes; the policies make its creator the caller.
create trigger guard_invite before insert or update or delete on public.server_invites
    for each row execute function app.guard_server_row(
        'manage_invites', 'id', 'server_id', 'created_by', 'code', 'recipient_id', 'created_at');
