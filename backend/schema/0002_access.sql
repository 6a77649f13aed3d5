-- Access helpers used by policies, guards and procedures. The security-definer
-- ones read membership and roles without going through the row-level policies
-- that call them (which would recurse). Those the policies call for every
-- row are PL/pgSQL: a session keeps their plans, where a SQL function that is
-- not inlined is planned again in every statement that calls it.

create schema if not exists app;
grant usage on schema app to anon, authenticated, service_role;

-- Permission bits, as stored in role and override masks.
create or replace function app.bit(name text) returns bigint
language sql immutable parallel safe as $$
    select (1::bigint << case name
        when 'view' then 0 when 'manage_channels' then 1 when 'manage_server' then 2
        when 'manage_roles' then 3 when 'manage_invites' then 4 when 'kick' then 5
        when 'ban' then 6 when 'send' then 7 when 'manage_messages' then 8
        when 'attach' then 9 when 'mention_everyone' then 10 when 'pin' then 11
        when 'connect' then 12 when 'speak' then 13 when 'mute' then 14
        when 'deafen' then 15 when 'move' then 16 when 'camera' then 17
        when 'screen_share' then 18 when 'embed_links' then 19
        when 'manage_extensions' then 20 end)
$$;

create or replace function app.all_permissions() returns bigint
language sql immutable parallel safe as $$ select 2097151::bigint $$;

-- True while a client role acts. Referential cascades and security-definer
-- code run as the owner and are trusted.
create or replace function app.is_client() returns boolean
language sql stable as $$ select current_user in ('anon', 'authenticated') $$;

create or replace function app.deny(detail text default null) returns void
language plpgsql as $$
begin
    raise exception using errcode = '42501',
        message = 'permission denied (row-level security)',
        detail = coalesce(detail, '');
end
$$;

create or replace function app.me() returns uuid
language plpgsql stable security definer set search_path = public, pg_temp as $$
begin
    return (select id from public.users where auth_id = auth.uid());
end
$$;

create or replace function app.try_uuid(value text) returns uuid
language plpgsql immutable as $$
begin
    return value::uuid;
exception when invalid_text_representation then
    return null;
end
$$;

create or replace function app.is_owner(p_server uuid, p_user uuid default app.me())
returns boolean
language plpgsql stable security definer set search_path = public, pg_temp as $$
begin
    return exists (select 1 from public.servers where id = p_server and owner_id = p_user);
end
$$;

create or replace function app.is_member(p_server uuid, p_user uuid default app.me())
returns boolean
language plpgsql stable security definer set search_path = public, pg_temp as $$
begin
    return exists (select 1 from public.server_members where server_id = p_server and user_id = p_user);
end
$$;

create or replace function app.is_banned(p_server uuid, p_user uuid default app.me())
returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
    select exists (select 1 from public.server_bans where server_id = p_server and user_id = p_user)
$$;

create or replace function app.shares_server(p_a uuid, p_b uuid) returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
    select exists (
        select 1 from public.server_members a
        join public.server_members b on b.server_id = a.server_id
        where a.user_id = p_a and b.user_id = p_b)
$$;

create or replace function app.friendship_status(p_a uuid, p_b uuid) returns text
language sql stable security definer set search_path = public, pg_temp as $$
    select status from public.friendships
    where least(requester_id, addressee_id) = least(p_a, p_b)
      and greatest(requester_id, addressee_id) = greatest(p_a, p_b)
$$;

create or replace function app.channel_server(p_channel uuid) returns uuid
language plpgsql stable security definer set search_path = public, pg_temp as $$
begin
    return (select server_id from public.channels where id = p_channel);
end
$$;

-- Position of a role in its server's bottom-up order, 1-based; an unlisted
-- role counts as one past the end.
create or replace function app.role_position(p_role uuid) returns integer
language sql stable security definer set search_path = public, pg_temp as $$
    select coalesce(array_position(s.role_order, r.id), cardinality(s.role_order) + 1)
    from public.server_roles r join public.servers s on s.id = r.server_id
    where r.id = p_role
$$;

create or replace function app.highest_position(p_server uuid, p_user uuid default app.me())
returns integer
language sql stable security definer set search_path = public, pg_temp as $$
    select case
        when app.is_owner(p_server, p_user) then 999999
        when not app.is_member(p_server, p_user) then 0
        else greatest(1, coalesce((
            select max(app.role_position(mr.role_id))
            from public.server_members m
            join public.member_roles mr on mr.member_id = m.id
            where m.server_id = p_server and m.user_id = p_user), 0))
    end
$$;

create or replace function app.server_mask(p_server uuid, p_user uuid default app.me())
returns bigint
language sql stable security definer set search_path = public, pg_temp as $$
    select case
        when app.is_owner(p_server, p_user) then app.all_permissions()
        when not app.is_member(p_server, p_user) then 0::bigint
        else coalesce((select permissions from public.server_roles
                       where server_id = p_server and is_default
                       order by created_at limit 1), 0)
           | coalesce((select bit_or(r.permissions)
                       from public.server_members m
                       join public.member_roles mr on mr.member_id = m.id
                       join public.server_roles r on r.id = mr.role_id
                       where m.server_id = p_server and m.user_id = p_user and not r.is_default), 0)
    end
$$;

-- Channel resolution: the default role's mask with its own override applied is
-- the base; each other role of the member adds its mask with its override
-- applied (or its whole mask without one), and its deny removes base bits only.
create or replace function app.channel_mask(p_channel uuid, p_user uuid default app.me())
returns bigint
language plpgsql stable security definer set search_path = public, pg_temp as $$
declare
    v_server uuid;
    v_base bigint := 0;
    v_allow bigint := 0;
    v_deny bigint := 0;
    v_default uuid;
begin
    select server_id into v_server from public.channels where id = p_channel;
    if v_server is null then
        return 0;
    end if;
    if app.is_owner(v_server, p_user) then
        return app.all_permissions();
    end if;
    if not app.is_member(v_server, p_user) then
        return 0;
    end if;
    select id, permissions into v_default, v_base from public.server_roles
    where server_id = v_server and is_default order by created_at limit 1;
    v_base := coalesce(v_base, 0);
    v_base := coalesce((select (v_base & ~o.deny) | o.allow
                        from public.channel_permission_overrides o
                        where o.channel_id = p_channel and o.role_id = v_default), v_base);
    select coalesce(bit_or(case when o.role_id is null then r.permissions
                                else (r.permissions & ~o.deny) | o.allow end), 0),
           coalesce(bit_or(o.deny), 0)
    into v_allow, v_deny
    from public.server_members m
    join public.member_roles mr on mr.member_id = m.id
    join public.server_roles r on r.id = mr.role_id and not r.is_default
    left join public.channel_permission_overrides o on o.channel_id = p_channel and o.role_id = r.id
    where m.server_id = v_server and m.user_id = p_user;
    return (v_base & ~v_deny) | v_allow;
end
$$;

create or replace function app.has_perm(p_server uuid, p_bit text) returns boolean
language sql stable as $$
    select app.server_mask(p_server) & app.bit(p_bit) <> 0
$$;

create or replace function app.has_channel_perm(p_channel uuid, p_bit text) returns boolean
language sql stable as $$
    select app.channel_mask(p_channel) & app.bit(p_bit) <> 0
$$;

-- The view bit is enforced only in channels that have overrides. The server is
-- passed in so that a channel row being inserted can be judged by its columns.
-- Owner and membership are read here rather than through is_owner and
-- is_member: the policies of messages and voice seats call this for every row
-- (and the live feed for every subscriber), and each security-definer call
-- costs a switch of the search path on the way in and out.
create or replace function app.channel_visible(p_channel uuid, p_server uuid, p_user uuid default app.me())
returns boolean
language plpgsql stable security definer set search_path = public, pg_temp as $$
begin
    if p_server is null then
        return false;
    end if;
    if exists (select 1 from public.servers where id = p_server and owner_id = p_user) then
        return true;
    end if;
    if not exists (select 1 from public.server_members where server_id = p_server and user_id = p_user) then
        return false;
    end if;
    if not exists (select 1 from public.channel_permission_overrides where channel_id = p_channel) then
        return true;
    end if;
    return app.channel_mask(p_channel, p_user) & app.bit('view') <> 0;
end
$$;

-- The same for a stored channel, as the signed-in user: the channel's server
-- and the caller (what channel_server and me read) are found here, in this one
-- security-definer call.
create or replace function app.channel_visible(p_channel uuid) returns boolean
language plpgsql stable security definer set search_path = public, pg_temp as $$
begin
    return app.channel_visible(p_channel, (select server_id from public.channels where id = p_channel),
                               (select id from public.users where auth_id = auth.uid()));
end
$$;

-- channel_visible(p_channel) answered for many signed-in users in one
-- statement, one flag per entry of `p_auth_ids` (what auth.uid() reads for
-- each): the live feed checks a new message for all its subscribers at once.
-- It must answer exactly as channel_visible does; only the gateway calls it,
-- as it tells about users other than the caller.
create or replace function app.channel_viewers(p_channel uuid, p_auth_ids uuid[]) returns boolean[]
language plpgsql stable security definer set search_path = public, pg_temp as $$
begin
    -- Users and memberships are found by index one entry at a time: the
    -- entries are few beside the users.
    return (
        select coalesce(array_agg(
                   case when c.server_id is null or u.id is null then false
                        when c.owner_id = u.id then true
                        when not exists (select 1 from public.server_members m
                                          where m.server_id = c.server_id and m.user_id = u.id) then false
                        when not c.has_overrides then true
                        else app.channel_mask(p_channel, u.id) & app.bit('view') <> 0 end
                   order by a.ord), '{}')
          from unnest(p_auth_ids) with ordinality as a(auth_id, ord)
          left join lateral (select id from public.users where auth_id = a.auth_id) u on true
          left join (select ch.server_id, s.owner_id,
                            exists (select 1 from public.channel_permission_overrides o
                                     where o.channel_id = p_channel) as has_overrides
                       from public.channels ch
                       left join public.servers s on s.id = ch.server_id
                      where ch.id = p_channel) c on true);
end
$$;

create or replace function app.message_visible(p_message uuid, p_table text) returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
    select case p_table
        when 'messages' then exists (
            select 1 from public.messages where id = p_message and app.channel_visible(channel_id))
        when 'direct_messages' then exists (
            select 1 from public.direct_messages
            where id = p_message and app.me() in (sender_id, recipient_id))
        else false
    end
$$;

grant execute on all functions in schema app to anon, authenticated, service_role;
revoke all on function app.channel_viewers(uuid, uuid[]) from public, anon, authenticated, service_role;
