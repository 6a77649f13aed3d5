-- What others see of a user row. Clients read "users" for names, avatars and
-- presence everywhere, so the profile's privacy holds for those reads (and
-- for the live feed) as it holds for get_user_profile: one rule, here.
--
-- A function masked.<table>(row, viewer, trusted) gives the row as that
-- viewer (a users id; by default the caller) may see it, or whole for a
-- trusted caller (by default any but the client roles). The local gateway
-- reads the table through it (REST reads, embeds and live changes alike).

create schema if not exists masked;
grant usage on schema masked to anon, authenticated, service_role;

-- Others never see the account's auth id or rail order. Invisible reads as
-- offline. A restricted viewer (a private profile, or a friends-only one to
-- a non-friend) gets the status withheld (null) and no headline, and its
-- last-seen time reads as the account's creation (clients require one); a
-- private profile shows only its user name. Trusted callers see the row.
create or replace function masked.users(u public.users, p_viewer uuid default app.me(),
                                        p_trusted boolean default not app.is_client())
returns setof public.users
language sql stable as $$
    select u.id,
           case when v.whole then u.auth_id end,
           u.username,
           case when v.bare then null else u.display_name end,
           case when v.bare then null else u.avatar_path end,
           u.created_at,
           case when v.whole then u.status
                when v.restricted then null
                when u.status = 'invisible' then 'offline'
                else u.status end,
           case when v.restricted then null else u.headline end,
           case when v.restricted then u.created_at else u.last_seen end,
           u.profile_privacy,
           case when v.whole then u.server_order end,
           u.is_bot
    from (select p_trusted or u.id = p_viewer as whole,
                 r.restricted,
                 r.restricted and u.profile_privacy = 'private' as bare
          from (select not p_trusted and u.id is distinct from p_viewer
                       and (u.profile_privacy = 'private'
                            or (u.profile_privacy = 'friends_only'
                                and app.friendship_status(u.id, p_viewer) is distinct from 'accepted'))
                       as restricted
                offset 0) r) v
$$;
grant execute on function masked.users(public.users, uuid, boolean) to anon, authenticated, service_role;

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
    select s.* from public.users u cross join lateral masked.users(u, v_me, false) s where u.id = p_user_id;
end
$$;

-- While a user stays invisible their last-seen time stands still, as an
-- offline user's does, and a heartbeat that changes nothing else is not
-- written at all: no live change tells others that the client is running.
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
    if old.status = 'invisible' and new.status = 'invisible' then
        new.last_seen := old.last_seen;
        if new is not distinct from old then
            return null;
        end if;
    elsif new.last_seen is distinct from old.last_seen or new.status is distinct from old.status then
        new.last_seen := now();
    end if;
    return new;
end
$$;
