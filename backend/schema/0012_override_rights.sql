-- A channel's overrides are a right in that channel: Manage Channels or
-- Manage Roles there, and View there, so that nobody opens a channel they
-- cannot see themselves. Below the owner only roles under the actor's
-- highest are overridden, and an override neither sets nor clears a bit the
-- actor lacks in that channel: nobody allows what they lack, or stops a deny
-- of it. The policies only ask for membership; this trigger judges.
create or replace function app.guard_override() returns trigger
language plpgsql as $$
declare
    v_row public.channel_permission_overrides := coalesce(new, old);
    v_server uuid := app.channel_server(v_row.channel_id);
    v_was public.channel_permission_overrides;
    v_mask bigint;
begin
    if tg_op <> 'DELETE' and v_server is distinct from app.role_server(v_row.role_id) then
        raise exception using errcode = '23514',
            message = 'the role belongs to another server than the channel';
    end if;
    if not app.is_client() then
        return v_row;
    end if;
    if tg_op = 'UPDATE' and (new.channel_id, new.role_id) <> (old.channel_id, old.role_id) then
        perform app.deny('an override cannot move');
    end if;
    if app.is_owner(v_server) then
        return v_row;
    end if;
    v_mask := app.channel_mask(v_row.channel_id);
    if v_mask & app.bit('view') = 0 then
        perform app.deny('View Channel is required in the channel');
    end if;
    if v_mask & (app.bit('manage_channels') | app.bit('manage_roles')) = 0 then
        perform app.deny('Manage Channels or Manage Roles is required in the channel');
    end if;
    if app.role_position(v_row.role_id) >= app.highest_position(v_server) then
        perform app.deny('you can only override roles below your highest role');
    end if;
    -- An upsert arrives as an insert first: it is judged against the stored row.
    if tg_op = 'INSERT' then
        select * into v_was from public.channel_permission_overrides
        where channel_id = new.channel_id and role_id = new.role_id;
    else
        v_was := old;
    end if;
    if ((coalesce(new.allow, 0) # coalesce(v_was.allow, 0)) | (coalesce(new.deny, 0) # coalesce(v_was.deny, 0)))
       & ~v_mask <> 0 then
        perform app.deny('you can only override permissions you hold in the channel');
    end if;
    return v_row;
end
$$;

drop policy overrides_insert on public.channel_permission_overrides;
drop policy overrides_update on public.channel_permission_overrides;
create policy overrides_insert on public.channel_permission_overrides for insert to authenticated
    with check (app.is_member(app.channel_server(channel_id)));
create policy overrides_update on public.channel_permission_overrides for update to authenticated
    using (app.is_member(app.channel_server(channel_id)))
    with check (app.is_member(app.channel_server(channel_id)));

-- Role edits and assignments reach members live, as overrides do: their
-- clients follow what they may see and do without a server switch.
do $$
declare
    t text;
begin
    foreach t in array array['server_roles', 'member_roles']
    loop
        if not exists (select 1 from pg_publication_tables
                       where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = t) then
            execute format('alter publication supabase_realtime add table public.%I', t);
        end if;
    end loop;
end
$$;
