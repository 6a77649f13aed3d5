-- Accounts, profiles and friendships.

-- A sign-up creates the profile in the same transaction; a missing, invalid or
-- taken user name fails the sign-up.
create or replace function app.create_profile() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
    insert into public.users (auth_id, username)
    values (new.id, nullif(btrim(new.raw_user_meta_data ->> 'username'), ''));
    return new;
end
$$;

create trigger on_auth_user_created
    after insert on auth.users
    for each row execute function app.create_profile();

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

create trigger guard_users
    before update on public.users
    for each row execute function app.guard_users();

-- A request always starts pending. A declined pair may be asked again; a
-- blocked one may not.
create or replace function app.guard_friendship_insert() returns trigger
language plpgsql as $$
begin
    if not app.is_client() then
        return new;
    end if;
    if new.requester_id is distinct from app.me() then
        perform app.deny('a friend request must come from you');
    end if;
    if app.friendship_status(new.requester_id, new.addressee_id) = 'blocked' then
        perform app.deny('this user cannot be added');
    end if;
    perform app.remove_declined_friendship(new.requester_id, new.addressee_id);
    new.status := 'pending';
    new.call_status := 'idle';
    new.call_caller_id := null;
    new.created_at := now();
    return new;
end
$$;

create or replace function app.remove_declined_friendship(p_a uuid, p_b uuid) returns void
language sql security definer set search_path = public, pg_temp as $$
    delete from public.friendships
    where least(requester_id, addressee_id) = least(p_a, p_b)
      and greatest(requester_id, addressee_id) = greatest(p_a, p_b)
      and status = 'declined'
$$;

create or replace function app.guard_friendship_update() returns trigger
language plpgsql as $$
declare
    v_me uuid := app.me();
begin
    if not app.is_client() then
        return new;
    end if;
    if new.id <> old.id or new.requester_id <> old.requester_id
       or new.addressee_id <> old.addressee_id or new.created_at <> old.created_at then
        perform app.deny('the pair of a friendship cannot be changed');
    end if;
    if new.status <> old.status
       and (v_me <> old.addressee_id or old.status <> 'pending') then
        perform app.deny('only the addressee can answer a pending request');
    end if;
    if (new.call_status, new.call_caller_id) is distinct from (old.call_status, old.call_caller_id) then
        if new.call_status = 'ringing' then
            if new.call_caller_id is distinct from v_me or new.status <> 'accepted' then
                perform app.deny('only a friend can ring, as the caller');
            end if;
        elsif new.call_caller_id is not null then
            perform app.deny('only a ringing call has a caller');
        end if;
    end if;
    return new;
end
$$;

create trigger guard_friendship_insert
    before insert on public.friendships
    for each row execute function app.guard_friendship_insert();
create trigger guard_friendship_update
    before update on public.friendships
    for each row execute function app.guard_friendship_update();
