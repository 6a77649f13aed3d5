-- Remote procedures. Those taking p_user_id answer only for the caller.

create or replace function app.require_self(p_user_id uuid) returns uuid
language plpgsql stable as $$
declare
    v_me uuid := app.me();
begin
    if v_me is null or p_user_id is distinct from v_me then
        perform app.deny('p_user_id must be the caller');
    end if;
    return v_me;
end
$$;

create or replace function public.get_unread_channels(p_user_id uuid)
returns table (channel_id uuid)
language plpgsql stable security definer set search_path = public, pg_temp as $$
declare
    v_me uuid := app.require_self(p_user_id);
begin
    return query
    select c.id
    from public.server_members m
    join public.channels c on c.server_id = m.server_id and c.type = 'text'
    left join public.channel_last_read r on r.user_id = v_me and r.channel_id = c.id
    where m.user_id = v_me
      and app.channel_visible(c.id, c.server_id, v_me)
      and exists (
          select 1 from public.messages msg
          where msg.channel_id = c.id and msg.user_id <> v_me
            and msg.created_at > coalesce(r.last_read_at, m.joined_at));
end
$$;

create or replace function public.get_unread_dms(p_user_id uuid)
returns table (friend_id uuid)
language plpgsql stable security definer set search_path = public, pg_temp as $$
declare
    v_me uuid := app.require_self(p_user_id);
begin
    return query
    select distinct d.sender_id
    from public.direct_messages d
    left join public.dm_last_read r on r.user_id = v_me and r.friend_id = d.sender_id
    where d.recipient_id = v_me
      and d.created_at > coalesce(r.last_read_at, '-infinity'::timestamptz);
end
$$;

create or replace function public.get_dm_last_activity(p_user_id uuid)
returns table (friend_id uuid, last_message_at timestamptz)
language plpgsql stable security definer set search_path = public, pg_temp as $$
declare
    v_me uuid := app.require_self(p_user_id);
begin
    return query
    select case when d.sender_id = v_me then d.recipient_id else d.sender_id end, max(d.created_at)
    from public.direct_messages d
    where v_me in (d.sender_id, d.recipient_id)
    group by 1;
end
$$;

-- Shown on invite cards, so non-members may ask.
create or replace function public.get_server_member_count(p_server_id uuid)
returns integer
language sql stable security definer set search_path = public, pg_temp as $$
    select count(*)::integer from public.server_members where server_id = p_server_id
$$;

create or replace function public.delete_own_account()
returns void
language plpgsql security definer set search_path = public, pg_temp as $$
begin
    if auth.uid() is null then
        perform app.deny('not signed in');
    end if;
    delete from auth.users where id = auth.uid();
end
$$;

-- A restricted viewer gets the key "status" with null, and a private profile
-- shows only its user name. Invisible reads as offline to others.
create or replace function public.get_user_profile(p_user_id uuid)
returns table (
    id uuid, auth_id uuid, username text, display_name text, avatar_path text,
    created_at timestamptz, status text, headline text, last_seen timestamptz,
    profile_privacy text, server_order uuid[], is_bot boolean)
language plpgsql stable security definer set search_path = public, pg_temp as $$
declare
    v_me uuid := app.me();
begin
    if v_me is null then
        perform app.deny('not signed in');
    end if;
    return query
    select u.id, null::uuid, u.username,
           case when restricted and u.profile_privacy = 'private' then null else u.display_name end,
           case when restricted and u.profile_privacy = 'private' then null else u.avatar_path end,
           u.created_at,
           case when restricted then null
                when u.id <> v_me and u.status = 'invisible' then 'offline'
                else u.status end,
           case when restricted then null else u.headline end,
           case when restricted then null else u.last_seen end,
           u.profile_privacy, null::uuid[], u.is_bot
    from public.users u
    cross join lateral (select u.id <> v_me and (u.profile_privacy = 'private'
        or (u.profile_privacy = 'friends_only' and app.friendship_status(u.id, v_me) is distinct from 'accepted'))
        as restricted) r
    where u.id = p_user_id;
end
$$;

-- Looks a code up for someone who may not be a member: the invite row with its
-- server's id, name and icon, or nothing. A direct invite answers only its
-- recipient and its creator.
create or replace function public.lookup_invite(p_code text)
returns table (
    id uuid, server_id uuid, created_by uuid, code text, expires_at timestamptz,
    recipient_id uuid, created_at timestamptz, servers jsonb)
language plpgsql stable security definer set search_path = public, pg_temp as $$
declare
    v_me uuid := app.me();
begin
    if v_me is null then
        perform app.deny('not signed in');
    end if;
    return query
    select i.id, i.server_id, i.created_by, i.code, i.expires_at, i.recipient_id, i.created_at,
           jsonb_build_object('id', s.id, 'name', s.name, 'icon_url', s.icon_url)
    from public.server_invites i
    join public.servers s on s.id = i.server_id
    where i.code = btrim(p_code)
      and (i.recipient_id is null or v_me in (i.recipient_id, i.created_by));
end
$$;

-- Joins the caller to the server of an invite code; the server's id. Joining
-- again changes nothing.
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
    perform app.check_join(v_server, v_me, v_code);
    insert into public.server_members (server_id, user_id) values (v_server, v_me) on conflict do nothing;
    return v_server;
end
$$;

do $$
declare
    f text;
begin
    foreach f in array array['get_unread_channels(uuid)', 'get_unread_dms(uuid)', 'get_dm_last_activity(uuid)',
                             'get_server_member_count(uuid)', 'delete_own_account()',
                             'get_user_profile(uuid)', 'lookup_invite(text)', 'join_server(text)']
    loop
        execute format('revoke all on function public.%s from public, anon', f);
        execute format('grant execute on function public.%s to authenticated, service_role', f);
    end loop;
end
$$;
